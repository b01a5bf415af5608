// Only in ThreadSanitizer builds. Qt starts a child process with
// clone(CLONE_VM | CLONE_VFORK): until it execs, the child runs on the
// parent's memory and on the parent thread's sanitizer state, which the
// runtime cannot follow (afterwards it saw neither the parent's locks nor its
// exits and reported races on data behind a mutex). Here such a child starts
// by a real fork instead; it only runs Qt's function, which execs or exits.
#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    pid_t* parentTid = va_arg(ap, pid_t*);
    void* tls = va_arg(ap, void*);
    pid_t* childTid = va_arg(ap, pid_t*);
    va_end(ap);
    constexpr int vforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkLike) == vforkLike && !(flags & CLONE_THREAD)) {
        const pid_t pid = fork();
        if (pid == 0) _exit(fn(arg));
        if (pid < 0) return -1;
        if (flags & CLONE_PIDFD) {
            const int fd = int(syscall(SYS_pidfd_open, pid, 0));
            if (fd < 0) {
                kill(pid, SIGKILL);
                return -1;
            }
            *reinterpret_cast<int*>(parentTid) = fd;
        }
        return pid;
    }
    using TClone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto real = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif

// Keeps this file in every test executable: the main refers to it.
void KeepTsanChildren() {}
