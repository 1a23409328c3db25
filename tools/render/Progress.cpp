/*
 * Keeps each file's share in an atomic that workers set without locking, while a thread redraws
 * the bar from them about ten times a second. The mutex `printing` guards the terminal output and
 * `stopping`, so print() can erase the bar, write its line and redraw undisturbed.
 */
#include "Progress.h"

#include "Console.h"

#include "Numbers.h"

#include <chrono>

Progress::Progress (int files, bool bar) : numFiles (files), showBar (bar), fractions (new std::atomic<float>[(size_t) files])
{
    for (int i = 0; i < numFiles; ++i)
        fractions[(size_t) i] = 0.0f;
    if (!showBar)
        return;
    redrawer = std::thread (
        [this]
        {
            std::unique_lock<std::mutex> lock (printing);
            while (!stopping)
            {
                draw();
                // The wait gives up the lock, which is when print() gets its turn.
                wake.wait_for (lock, std::chrono::milliseconds (100));
            }
            clear();
        });
}

Progress::~Progress()
{
    {
        // Set under the lock, so the wake-up can't fall between the thread's test of `stopping`
        // and its wait.
        const std::lock_guard<std::mutex> lock (printing);
        stopping = true;
    }
    wake.notify_all();
    if (redrawer.joinable())
        redrawer.join();
}

void Progress::update (int index, double fraction) noexcept
{
    if (index >= 0 && index < numFiles)
        fractions[(size_t) index].store ((float) fraction, std::memory_order_relaxed);
}

void Progress::print (std::FILE* stream, const std::string& line)
{
    const std::lock_guard<std::mutex> lock (printing);
    if (showBar)
        clear();
    printText (stream, line + "\n");
    if (showBar)
        draw();
}

// The caller holds `printing`. Shares of 1.0 and 0.5 average 0.75: 30 of 40 marks, 75% and 1/2
// files.
void Progress::draw()
{
    constexpr int width = 40;
    double done = 0.0;
    int finished = 0;
    for (int i = 0; i < numFiles; ++i)
    {
        const double f = fractions[(size_t) i].load (std::memory_order_relaxed);
        done += f;
        finished += f >= 1.0 ? 1 : 0;
    }
    const double share = numFiles > 0 ? done / numFiles : 1.0;
    const int filled = (int) (share * width);
    const auto bar = std::string ((size_t) filled, '#') + std::string ((size_t) (width - filled), '.');
    const auto text = "\r[" + bar + "] " + formatFixed (share * 100.0, 0) + "%  " + std::to_string (finished) + "/" +
                      std::to_string (numFiles) + " files";
    printText (stderr, text);
}

void Progress::clear() { printText (stderr, eraseLine()); }
