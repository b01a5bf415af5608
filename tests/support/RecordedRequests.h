#pragma once
// A hook of the program taken over for one test: the requests it gets are
// kept instead of opening a window, and the hook is put back at the end.
#include <functional>
#include <vector>

template <class Request> class RecordedRequests
{
public:
    explicit RecordedRequests(std::function<void(const Request&)>& hook) : m_hook(hook), m_saved(hook)
    {
        hook = [this](const Request& r) { Asked.push_back(r); };
    }
    ~RecordedRequests() { m_hook = m_saved; }
    RecordedRequests(const RecordedRequests&) = delete;
    RecordedRequests& operator=(const RecordedRequests&) = delete;

    std::vector<Request> Asked;

private:
    std::function<void(const Request&)>& m_hook;
    std::function<void(const Request&)> m_saved;
};
