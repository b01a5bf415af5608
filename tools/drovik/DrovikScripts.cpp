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
    return {
        QStringLiteral("odbc.sh"),
        QStringLiteral("#!/bin/sh\n"
                       "# Registers the user data source the program connects through, in the\n"
                       "# configuration of the user who will run the program (also when root runs\n"
                       "# this). An entry that exists already (perhaps pointed at a shared server)\n"
                       "# is kept; one without a user gets the user, or the archive could not sign in.\n") +
            SocketLine + UserLines +
            QStringLiteral(
                "target=\n"
                "if [ -z \"$ODBCINI\" ] && [ \"$user\" != \"$(id -un)\" ]; then\n"
                "    account=\"$(getent passwd \"$user\")\"\n"
                "    home=\"$(printf '%s' \"$account\" | cut -d: -f6)\"\n"
                "    uid=\"$(printf '%s' \"$account\" | cut -d: -f3)\"\n"
                "    gid=\"$(printf '%s' \"$account\" | cut -d: -f4)\"\n"
                "    if [ -z \"$home\" ] || [ ! -d \"$home\" ]; then\n"
                "        echo \"Nie znaleziono katalogu domowego użytkownika $user.\" >&2\n"
                "        exit 1\n"
                "    fi\n"
                "    # The user's folder is his: root follows no name there. A link or a\n"
                "    # file that is not the user's own is refused; the entry is written in a\n"
                "    # folder of root's and moved into place as a new file of the user's.\n"
                "    target=\"$home/.odbc.ini\"\n"
                "    if [ -L \"$target\" ]; then\n"
                "        echo \"Plik $target jest dowiązaniem symbolicznym; źródło danych ORLIX4SQL nie "
                "zostało zapisane.\" >&2\n"
                "        exit 1\n"
                "    fi\n"
                "    work=\"$(mktemp -d)\" || exit 1\n"
                "    trap 'rm -rf \"$work\"' EXIT\n"
                "    if [ -e \"$target\" ]; then\n"
                "        # The owner of the file opened, not of a name that may change meanwhile.\n"
                "        if [ ! -f \"$target\" ] || ! exec 3<\"$target\" ||\n"
                "            [ \"$(stat -L -c %u \"/proc/$$/fd/3\")\" != \"$uid\" ]; then\n"
                "            echo \"Plik $target nie należy do użytkownika $user; źródło danych ORLIX4SQL "
                "nie zostało zapisane.\" >&2\n"
                "            exit 1\n"
                "        fi\n"
                "        cat <&3 >\"$work/odbc.ini\"\n"
                "        exec 3<&-\n"
                "    fi\n"
                "    ODBCINI=\"$work/odbc.ini\"\n"
                "    export ODBCINI\n"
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
                "if [ -n \"$target\" ]; then\n"
                "    # install creates the new file without following a name planted there\n"
                "    # and gives it to the user; rename replaces the entry, never a link's target.\n"
                "    tmp=\"$target.orlix-$$\"\n"
                "    install -m 600 -o \"$uid\" -g \"$gid\" \"$ODBCINI\" \"$tmp\" && mv -f \"$tmp\" "
                "\"$target\" || {\n"
                "        rm -f \"$tmp\"\n"
                "        echo \"Nie można zapisać pliku $target.\" >&2\n"
                "        exit 1\n"
                "    }\n"
                "fi\n"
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
