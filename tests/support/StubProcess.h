#pragma once
// Starting the loopback stand-ins the tests talk to: the interpreter and the
// port a stand-in prints once it listens.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// Debian's python3, where the distribution's packages for the stand-ins live.
QString TestPython();

// Starts the process and reads its output until the pattern's first group
// gives the port; throws std::runtime_error when none comes within 20 s.
int StartAndReadPort(QProcess& p, const QString& program, const QStringList& args, const QString& pattern);

// Kills a stand-in that still runs and forgets it.
void StopStub(std::unique_ptr<QProcess>& p);
