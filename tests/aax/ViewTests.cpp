// The view object around the editor, in-process so the test can set the desktop scale.

#include "binding/JuceAAX_GUI.h"
#include "binding/JuceAAX_Processor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct StereoController : aax::IController
{
    // The comma operator stores the value first and then returns success; the three getters below
    // work the same way.
    aax::Result GetSampleRate (double* rate) const override { return *rate = 48000.0, aax::result::success; }
    aax::Result GetInputStemFormat (aax::StemFormat* f) const override { return *f = aax::stem::stereo, aax::result::success; }
    aax::Result GetOutputStemFormat (aax::StemFormat* f) const override { return *f = aax::stem::stereo, aax::result::success; }
    aax::Result GetIsAudioSuite (bool* suite) const override { return *suite = false, aax::result::success; }
    aax::Result SetSignalLatency (int32_t) override { return aax::result::success; }
    aax::Result PostPacket (aax::FieldIndex, const void*, uint32_t) override { return aax::result::success; }
};

/** A container without a native window: the view is built but stays off screen. */
struct OffscreenContainer : aax::IViewContainer
{
    void* GetPtr() override { return nullptr; }
    aax::Result SetViewSize (aax::Point) override { return aax::result::success; }
};

// The desktop scale belongs to the whole process. Resetting it in a destructor also covers a
// failed ASSERT, which returns from the test early and would otherwise leave later tests scaled.
struct ScaleGuard
{
    ~ScaleGuard() { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }
};
} // namespace

TEST (AaxView, ReportsTheEditorSizeTimesTheDesktopScale)
{
    StereoController controller;
    // Locals are destroyed in reverse order, so the view goes before the parameters it was given,
    // and the controller goes last.
    std::unique_ptr<aax::IEffectParameters> parameters (aaxbinding::JuceAAX_Processor::Create());
    ASSERT_EQ (parameters->Initialize (&controller, nullptr), aax::result::success);

    std::unique_ptr<aax::IEffectGUI> view (aaxbinding::JuceAAX_GUI::Create());
    ASSERT_EQ (view->Initialize (parameters.get()), aax::result::success);

    aax::Point size;
    // Only the failure matters here, not which error code comes back.
    EXPECT_NE (view->GetViewSize (&size), aax::result::success) << "no view before a container";

    OffscreenContainer container;
    ASSERT_EQ (view->SetViewContainer (&container), aax::result::success);
    ASSERT_EQ (view->GetViewSize (&size), aax::result::success);
    EXPECT_EQ (size.vert, 640.0f);
    EXPECT_EQ (size.horz, 512.0f);

    const ScaleGuard restoreScale;
    // The same view is asked again after each change: 1.5 must give 960 by 768 and 2.0 must give
    // 1280 by 1024. A size remembered from the container call would fail. These products are exact
    // in float, so plain equality works.
    for (const float scale : {1.5f, 2.0f})
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        ASSERT_EQ (view->GetViewSize (&size), aax::result::success);
        EXPECT_EQ (size.vert, 640.0f * scale);
        EXPECT_EQ (size.horz, 512.0f * scale);
    }

    // A null container takes the editor away, after which the size query must fail again as it did
    // at the start. The view is then shut down before the parameters it was initialised with.
    ASSERT_EQ (view->SetViewContainer (nullptr), aax::result::success);
    EXPECT_NE (view->GetViewSize (&size), aax::result::success) << "the editor goes with the container";
    view->Uninitialize();
    parameters->Uninitialize();
}
