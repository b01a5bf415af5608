#pragma once
// One run of the program as main() starts it (RunMainProgram), driven as an
// operator does: logs in as "admin" with its first password, closes whatever
// other window asks (the default password's change) unless `answer` took it,
// runs `work` on the shown main window once its start steps are over, then
// ends the program with "Zakończ". The message box's hook must answer the
// closing question "Tak". Returns the program's exit code.
#include <functional>

class QWidget;

int RunProgramAsOperator(const std::function<void()>& work, const std::function<bool(QWidget*)>& answer = {});
