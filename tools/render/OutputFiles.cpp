#include "OutputFiles.h"

#include <stdexcept>

bool makeFolderOf (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    return folder.createDirectory().wasOk() || folder.isDirectory();
}

namespace
{
template <typename WriteFn>
void writeAtomically (const juce::File& target, WriteFn&& write)
{
    const auto failed = [&] { return std::runtime_error (("cannot write '" + target.getFullPathName() + "'").toStdString()); };
    if (!makeFolderOf (target))
        throw failed();
    juce::TemporaryFile temp (target);
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr || stream->failedToOpen() || !write (*stream))
            throw failed();
        stream->flush();
        if (stream->getStatus().failed())
            throw failed();
    }
    if (!temp.overwriteTargetFileWithTemporary())
        throw failed();
}
} // namespace

void writeBytesAtomically (const juce::File& target, const juce::MemoryBlock& bytes)
{
    writeAtomically (target, [&] (juce::OutputStream& stream) { return stream.write (bytes.getData(), bytes.getSize()); });
}

void writePng (const juce::File& target, const juce::Image& image)
{
    writeAtomically (target,
                     [&] (juce::OutputStream& stream)
                     {
                         juce::PNGImageFormat png;
                         return png.writeImageToStream (image, stream);
                     });
}
