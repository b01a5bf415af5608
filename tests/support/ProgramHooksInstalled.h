#pragma once
// The program's hooks installed as main installs them, for one test: every
// hook struct is put back as the test found it at the end, so the tests after
// it see their own hooks.
#include <memory>

class ProgramHooksInstalled
{
public:
    ProgramHooksInstalled();
    ~ProgramHooksInstalled();
    ProgramHooksInstalled(const ProgramHooksInstalled&) = delete;
    ProgramHooksInstalled& operator=(const ProgramHooksInstalled&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};
