#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

/** A progress bar on standard error while files render, redrawn by its own thread, and the one
    place that prints while it is shown, so summary and error lines never cut through it. */
class Progress
{
public:
    /** Draws only when `showBar` (a terminal, not --quiet). */
    Progress (int numFiles, bool showBar);
    ~Progress();

    /** Share of file `index` done, 0 to 1; any thread. */
    void update (int index, double fraction) noexcept;

    /** Prints one line to `stream` (stdout or stderr) above the bar. */
    void print (std::FILE* stream, const std::string& line);

private:
    void draw();
    void clear();

    const int numFiles;
    const bool showBar;
    std::unique_ptr<std::atomic<float>[]> fractions;
    std::mutex printing;
    std::condition_variable wake;
    bool stopping = false;
    std::thread redrawer;
};
