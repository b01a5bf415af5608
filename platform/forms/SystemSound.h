#pragma once
// The desktop's default sound: the bell. Returns at once; safe from any thread.
// Programs without a graphical application object (the benches, the
// command-line tools) stay silent: the bell needs the desktop's platform.
void PlayDefaultSound();
