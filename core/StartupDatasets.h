#pragma once
// The shared datasets the main window's start timer opens after the window
// shows, in the order it opens them (the start-up benchmark follows it too).
#include <span>

std::span<const char* const> StartTimerDatasetNames();
