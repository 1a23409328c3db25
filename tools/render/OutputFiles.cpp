#include "OutputFiles.h"

#include <random>
#include <stdexcept>

bool makeFolderOf (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    return folder.createDirectory().wasOk() || folder.isDirectory();
}

PendingFile::PendingFile (const juce::File& targetFile) : target (targetFile)
{
    // A generator of its own per name: jobs on several threads name their temporaries at once.
    std::random_device entropy;
    do
        temp = target.getSiblingFile ("." + target.getFileName() + "." +
                                      juce::String::toHexString ((juce::int64) entropy()).paddedLeft ('0', 8) + ".part");
    while (temp.exists());
    // Before the file is made, so that there is no moment when it exists unregistered.
    registration.emplace (temp);
}

PendingFile::~PendingFile()
{
    if (!committed)
        temp.deleteFile();
}

bool PendingFile::commit()
{
    // replaceFileIn renames over the target in one step; moveFileTo would delete the target first.
    committed = temp.replaceFileIn (target);
    // After the rename: removing a path already renamed away does no harm, a gap would.
    if (committed)
        registration.reset();
    return committed;
}

namespace
{
template <typename WriteFn>
void writeAtomically (const juce::File& target, WriteFn&& write)
{
    const auto failed = [&] { return std::runtime_error (("cannot write '" + target.getFullPathName() + "'").toStdString()); };
    if (!makeFolderOf (target))
        throw failed();
    PendingFile temp (target);
    juce::int64 written = 0;
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr || stream->failedToOpen() || !write (*stream))
            throw failed();
        stream->flush();
        if (stream->getStatus().failed())
            throw failed();
        written = stream->getPosition();
    }
    // What the system kept after the close, not what the stream believed it wrote.
    if (temp.getFile().getSize() != written || !temp.commit())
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
