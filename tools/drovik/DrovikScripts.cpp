#include "tools/drovik/DrovikScripts.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Debian's option files name their own socket; the scripts pass this one.
const QString SocketLine = QStringLiteral("socket=\"${MYSQL_UNIX_PORT:-/run/mysqld/mysqld.sock}\"\n");
// The user who will run the program: named by the installer, else the one
// who called sudo, else whoever runs the script. The name goes into SQL and
// the data source, so only a plain login name is taken.
const QString UserLines = QStringLiteral("user=\"${ORLIX_USER:-${SUDO_USER:-$(id -un)}}\"\n"
                                         "case \"$user\" in\n"
                                         "    '' | *[!A-Za-z0-9._-]*)\n"
                                         "        echo \"Nieprawidłowa nazwa użytkownika: $user\" >&2\n"
                                         "        exit 1\n"
                                         "        ;;\n"
                                         "esac\n");

} // namespace

QString ShellQuote(const QString& path)
{
    QString out = path;
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

TDrovikScript PostInstall1Script(const QString& folder)
{
    return {QStringLiteral("postinstall1.sh"),
            QStringLiteral("#!/bin/sh\n"
                           "# The prepared database server settings go into the server's configuration\n"
                           "# folder when the server package is installed here and the install set\n"
                           "# brought them.\n"
                           "conf_dir=\"${MARIADB_CONF_DIR:-/etc/mysql/mariadb.conf.d}\"\n"
                           "settings=%1\n"
                           "if [ -d \"$conf_dir\" ] && [ -f \"$settings\" ]; then\n"
                           "    cp \"$settings\" \"$conf_dir/60-orlix6.cnf\" || {\n"
                           "        echo \"Nie można skopiować ustawień serwera do $conf_dir.\" >&2\n"
                           "        exit 1\n"
                           "    }\n"
                           "fi\n"
                           "exit 0\n")
                .arg(ShellQuote(folder + QStringLiteral("/my.cnf")))};
}

TDrovikScript PostInstall2Script(const QString& folder)
{
    // No password here: the server's root signs in through the socket as the
    // system's root; a server that wants one gets it from MYSQL_PWD. The
    // workstation's user gets an account of the same name that signs in
    // through the socket as that system user, so no password is stored.
    return {QStringLiteral("postinstall2.sh"),
            QStringLiteral("#!/bin/sh\n"
                           "# Waits for the database server, creates the system's database and the\n"
                           "# account of the user who will run the program, and registers the data\n"
                           "# source.\n") +
                SocketLine + UserLines +
                QStringLiteral(
                    "tries=0\n"
                    "until mariadb-admin --socket=\"$socket\" -u root --connect-timeout=1 ping "
                    ">/dev/null 2>&1; do\n"
                    "    tries=$((tries + 1))\n"
                    "    if [ \"$tries\" -ge 15 ]; then\n"
                    "        echo \"Serwer bazy danych nie odpowiada ($socket).\" >&2\n"
                    "        exit 1\n"
                    "    fi\n"
                    "    sleep 1\n"
                    "done\n"
                    "mariadb --socket=\"$socket\" -u root -e 'CREATE DATABASE IF NOT EXISTS `ORLIX4SQL` "
                    "COLLATE utf8_polish_ci;' || {\n"
                    "    echo \"Nie można utworzyć bazy danych ORLIX4SQL.\" >&2\n"
                    "    exit 1\n"
                    "}\n"
                    "if [ \"$user\" != root ]; then\n"
                    "    mariadb --socket=\"$socket\" -u root -e \"CREATE USER IF NOT EXISTS "
                    "'$user'@'localhost' IDENTIFIED VIA unix_socket; GRANT ALL PRIVILEGES ON "
                    "\\`ORLIX4SQL\\`.* TO '$user'@'localhost';\" || {\n"
                    "        echo \"Nie można utworzyć konta $user w bazie danych.\" >&2\n"
                    "        exit 1\n"
                    "    }\n"
                    "fi\n"
                    "ORLIX_USER=\"$user\"\n"
                    "export ORLIX_USER\n"
                    "exec sh %1\n")
                    .arg(ShellQuote(folder + QStringLiteral("/odbc.sh")))};
}

TDrovikScript OdbcScript()
{
    return {QStringLiteral("odbc.sh"),
            QStringLiteral("#!/bin/sh\n"
                           "# Registers the user data source the program connects through, in the\n"
                           "# configuration of the user who will run the program. An entry that exists\n"
                           "# already (perhaps pointed at a shared server) is kept; one without a user\n"
                           "# gets the user, or the archive could not sign in.\n") +
                SocketLine + UserLines +
                QStringLiteral(
                    "if [ \"$(id -u)\" = 0 ] && [ \"$user\" != root ]; then\n"
                    "    # root runs this for the user: the rest runs as the user, so nothing\n"
                    "    # root does follows a name in the user's folder (a link swapped in\n"
                    "    # there meanwhile leads root nowhere). The script's text is read here,\n"
                    "    # from the program folder, which is root's.\n"
                    "    account=\"$(getent passwd \"$user\")\"\n"
                    "    home=\"$(printf '%s' \"$account\" | cut -d: -f6)\"\n"
                    "    uid=\"$(printf '%s' \"$account\" | cut -d: -f3)\"\n"
                    "    gid=\"$(printf '%s' \"$account\" | cut -d: -f4)\"\n"
                    "    if [ -z \"$home\" ] || [ ! -d \"$home\" ]; then\n"
                    "        echo \"Nie znaleziono katalogu domowego użytkownika $user.\" >&2\n"
                    "        exit 1\n"
                    "    fi\n"
                    "    if [ -z \"$uid\" ] || [ \"$uid\" = 0 ] || [ -z \"$gid\" ]; then\n"
                    "        echo \"Nie znaleziono konta użytkownika $user.\" >&2\n"
                    "        exit 1\n"
                    "    fi\n"
                    "    script=\"$(cat \"$0\")\" || exit 1\n"
                    "    exec setpriv --reuid=\"$uid\" --regid=\"$gid\" --clear-groups env HOME=\"$home\" "
                    "ODBCINI=\"$home/.odbc.ini\" ORLIX_USER=\"$user\" MYSQL_UNIX_PORT=\"$socket\" sh -c "
                    "\"$script\" odbc.sh\n"
                    "fi\n"
                    "target=\"$ODBCINI\"\n"
                    "if [ -n \"$target\" ]; then\n"
                    "    if [ -L \"$target\" ]; then\n"
                    "        echo \"Plik $target jest dowiązaniem symbolicznym; źródło danych ORLIX4SQL nie "
                    "zostało zapisane.\" >&2\n"
                    "        exit 1\n"
                    "    fi\n"
                    "    if [ -e \"$target\" ] && { [ ! -f \"$target\" ] || [ ! -O \"$target\" ]; }; then\n"
                    "        echo \"Plik $target nie należy do użytkownika $user; źródło danych ORLIX4SQL "
                    "nie zostało zapisane.\" >&2\n"
                    "        exit 1\n"
                    "    fi\n"
                    "fi\n"
                    "entry=\"$(odbcinst -q -s -h -n ORLIX4SQL 2>/dev/null)\" || entry=\n"
                    "if [ -z \"$entry\" ]; then\n"
                    "    entry=\"$(printf '[ORLIX4SQL]\\nDriver=MariaDB Unicode\\nDatabase=ORLIX4SQL\\n"
                    "Socket=%s\\nUser=%s' \"$socket\" \"$user\")\"\n"
                    "elif printf '%s\\n' \"$entry\" | grep -qiE '^(User|UID)[[:space:]]*='; then\n"
                    "    exit 0\n"
                    "else\n"
                    "    entry=\"$(printf '%s\\nUser=%s' \"$entry\" \"$user\")\"\n"
                    "fi\n"
                    "printf '%s\\n' \"$entry\" | odbcinst -i -s -h -r >/dev/null || {\n"
                    "    echo \"Nie można zapisać źródła danych ORLIX4SQL.\" >&2\n"
                    "    exit 1\n"
                    "}\n"
                    "exit 0\n")};
}

QString WriteDrovikScript(const QString& folder, const TDrovikScript& script)
{
    const QString path = folder + QLatin1Char('/') + script.FileName;
    QSaveFile f(path);
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok) ok = f.write(script.Text.toUtf8()) >= 0 && f.commit();
    if (ok)
        ok = QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::ExeOther);
    if (ok) return QString();
    return QStringLiteral("Nie można zapisać pliku „%1”: %2").arg(path, f.errorString());
}
