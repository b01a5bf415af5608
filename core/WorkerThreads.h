#pragma once
// Threads that work beside the windows (balance runs, layout saving, the
// taskbar flash). Each opens its own connection in its body when it needs
// one, and every thread is told to stop and joined before the program ends,
// so none outlives the objects it uses.
#include <atomic>
#include <functional>

using TWorkerBody = std::function<void(const std::atomic<bool>& stop)>;

// Runs body on a new thread; body looks at stop between its steps and, when
// it is set, ends early leaving nothing half done.
void StartWorker(TWorkerBody body);
// Runs f on the user-interface thread by a queued call (a worker's report to
// windows, settings and the shared connection); nothing without an
// application. What f raises is dropped: a report must not end the program.
void PostToMainThread(std::function<void()> f);
// Threads started and not yet finished.
int RunningWorkers();
// Tells every running worker to stop and joins all of them (program end,
// end of a test). Workers started meanwhile are joined too.
void StopAndJoinWorkers();

// Set for the whole pass of the INTRUX send over the routers
// (TFormGlowny::IntruxRunning); a second start is ignored meanwhile, and the
// portal upload waits for it.
extern std::atomic<bool> IntruxSendRunning;

// Threads a pool of workers gets: the machine's cores, 1 to 8.
int WorkerPoolSize();
// Runs body(slot, stop) for slot 0..count-1 on threads of their own and
// returns once all have ended. Meanwhile this thread calls idle every few
// milliseconds (a window's gauge and messages); idle returning true sets stop.
// The first exception a body raised is raised here after all have ended.
void RunWorkerPool(int count, const std::function<void(int slot, const std::atomic<bool>& stop)>& body,
                   const std::function<bool()>& idle);
