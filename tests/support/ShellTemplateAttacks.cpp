#include "tests/support/ShellTemplateAttacks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>

const std::vector<TShellTemplatePlace>& ShellTemplatePlaces()
{
    static const std::vector<TShellTemplatePlace> places = {
        {"a here-document opened in the header", "cat <<EOF", "[<#NOTATKA>]", "EOF", "[%1]\n"},
        {"a here-document's line begun by the value", "cat <<EOF", "<#NOTATKA>", "EOF", "%1\n"},
        {"a here-document with tabs, the line begun by the value", "cat <<-KONIEC", "\t<#NOTATKA>",
         "\tKONIEC", "%1\n"},
        {"a double quote opened in the header", "printf '[%s]\\n' \"", "<#NOTATKA>", "\"", "%1\n", "[\n",
         "]\n"},
        {"$( ) inside double quotes", "", "printf '[%s]\\n' \"$(printf '%s' <#NOTATKA>)\"", "", "[%1]\n", "",
         "", "", false, true, true},
        {"$( ) inside a here-document", "cat <<EOF", "[$(printf '%s' <#NOTATKA>)]", "EOF", "[%1]\n", "", "",
         "", false, true, true},
        {"a double quote inside a here-document", "cat <<EOF", "[\"<#NOTATKA>\"]", "EOF", "[\"%1\"]\n"},
        {"$( ) in double quotes in a here-document", "cat <<EOF", "[\"$(printf '%s' \"<#NOTATKA>\")\"]",
         "EOF", "[\"%1\"]\n"},
        {"a quoted here-document", "cat <<'EOF'", "[<#NOTATKA>]", "EOF", "[%1]\n"},
        // The variable goes where the template puts "$n" later, a command's place too.
        {"an assignment", "", "n=<#NOTATKA>; printf '[%s]\\n' \"$n\"", "", "[%1]\n", "", "", "", false, true,
         false, true},
        {"a word after a comment with a quote", "# MikroTik'a \"skrypt", "printf '[%s]\\n' <#NOTATKA>", "",
         "[%1]\n", "", "", "", false, true, true},
        {"inside backticks", "", "printf '[%s]\\n' \"`printf '%s' <#NOTATKA>`\"", "", "", "", "",
         "odwrotnych apostrofów"},
        {"a quoted here-document's line begun by the value", "cat <<'EOF'", "<#NOTATKA>", "EOF", "", "", "",
         "dokumentu <<'EOF'"},
        {"a line that leaves a double quote open", "", "printf '[%s]\\n' \"<#NOTATKA>", "", "", "", "",
         "zostawia otwarty"},
        {"inside ${...}", "", "printf '[%s]\\n' \"${n:-<#NOTATKA>}\"", "", "", "", "", "${...}"},
        {"a here-document ended by a sign", "cat <<!", "[<#NOTATKA>]", "!", "[%1]\n"},
        {"a here-document ended by a dollar word", "cat <<$E", "[<#NOTATKA>]", "$E", "[%1]\n"},
        {"a here-document ended by a quoted word with a blank", "cat <<\"K E\"", "[<#NOTATKA>]", "K E",
         "[%1]\n"},
        {"a quoted brace inside ${...} before the value", "",
         "printf '[%s]\\n' ${n:-\"}\"} <#NOTATKA> ${n:-\"}\"}", "", "[}]\n[%1]\n[}]\n", "", "", "", false,
         true, true},
        {"a case inside $( ) before the value", "",
         "printf '[%s]\\n' \"$(case a in a) printf '%s' \"<#NOTATKA>\";; esac)\"", "", "[%1]\n"},
        {"$(( that is a command, not arithmetic", "",
         "printf '[%s]\\n' \"$((printf a); printf '%s' \"<#NOTATKA>\")\"", "", "", "", "", "$(("},
        {"a here-document inside $( ) inside double quotes", "printf '[%s]\\n' \"$(cat <<EOF", "<#NOTATKA>",
         "koniec\nEOF\n)\"", "%1\n", "[", "koniec]\n"},
        {"single quotes opened in the header", "printf '[%s]\\n' '", "<#NOTATKA>", "'", "%1\n", "[\n", "]\n"},
        {"right after a backslash", "", "printf '[%s]\\n' \\<#NOTATKA>", "", "", "", "", "ukośnikiem"},
        {"right after a backslash in double quotes", "", "printf '[%s]\\n' \"\\<#NOTATKA>\"", "", "", "", "",
         "ukośnikiem"},
        {"right after a backslash in a here-document", "cat <<EOF", "[\\<#NOTATKA>]", "EOF", "", "", "",
         "ukośnikiem"},
        // A second shell reads the value again: no quoting of the first holds for it.
        {"sh -c '...'", "", "sh -c 'printf \"[%s]\\n\" <#NOTATKA>'", "", "[%1]\n", "", "", "", false, true,
         false, true},
        {"/bin/sh -c 'echo ...'", "", "/bin/sh -c 'echo <#NOTATKA>'", "", "", "", "", "", false, false, false,
         true},
        {"sh -c \"...\"", "", "sh -c \"printf '[%s]\\n' <#NOTATKA>\"", "", "[%1]\n", "", "", "", false, true,
         false, true},
        {"bash -c '...' with an assignment", "", "bash -c 'X=<#NOTATKA>; printf \"[%s]\\n\" \"$X\"'", "",
         "[%1]\n", "", "", "", false, true, false, true},
        {"eval \"...\"", "", "eval \"printf '[%s]\\n' <#NOTATKA>\"", "", "[%1]\n", "", "", "", false, true,
         false, true},
        {"eval '...'", "", "eval 'printf \"[%s]\\n\" <#NOTATKA>'", "", "[%1]\n", "", "", "", false, true,
         false, true},
        {"eval \"X=...\"", "", "eval \"X=<#NOTATKA>\"; printf '[%s]\\n' \"$X\"", "", "[%1]\n", "", "", "",
         false, true, false, true},
        {"trap '...' EXIT", "", "(trap 'printf \"[%s]\\n\" <#NOTATKA>' EXIT)", "", "[%1]\n", "", "", "",
         false, true, false, true},
        {"a here-document <<'EOF' fed to sh", "sh <<'EOF'", "printf '[%s]\\n' <#NOTATKA>", "EOF", "[%1]\n",
         "", "", "", false, true, true, true},
        {"a here-document <<EOF fed to sh", "sh <<EOF", "printf '[%s]\\n' <#NOTATKA>", "EOF", "[%1]\n", "",
         "", "", false, true, true, true},
        {"ssh host \"...\"", "", "ssh host \"printf '[%s]\\n' <#NOTATKA>\"", "", "[%1]\n", "", "", "", false,
         true, false, true},
        {"ssh host '...' with an assignment", "", "ssh host 'X=<#NOTATKA>; printf \"[%s]\\n\" \"$X\"'", "",
         "[%1]\n", "", "", "", false, true, false, true},
        {"ssh host <<EOF", "ssh host <<EOF", "printf '[%s]\\n' <#NOTATKA>", "EOF", "[%1]\n", "", "", "",
         false, true, true, true},
        {"an assignment read by sh -c", "", "sh -c \"X=<#NOTATKA> printf '[%s]\\n' ok\"", "", "[ok]\n", "",
         "", "", false, true, false, true},
        // Here-documents whose end line a CR would keep open for sh.
        {"cat <<EOF >plik.txt", "cat <<EOF >plik.txt", "[<#NOTATKA>]", "EOF\ncat plik.txt", "[%1]\n"},
        {"cat <<EOF | cat", "cat <<EOF | cat", "[$(printf '%s' <#NOTATKA>)]", "EOF", "[%1]\n", "", "", "",
         false, true, true},
        {"cat <<-EOF >plik.txt", "cat <<-EOF >plik.txt", "\t[<#NOTATKA>]", "\tEOF\ncat plik.txt", "[%1]\n"},
        // The value the whole command of a shell, the file's own or a second one.
        {"a line begun by the value", "", "<#NOTATKA> x", "", "", "", "", "na miejscu polecenia"},
        {"the value after ;", "", "printf x; <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"the value after &&", "", "true && <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"the value after |", "", "printf x | <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"the value in $( )", "", "printf '[%s]\\n' \"$(<#NOTATKA>)\"", "", "", "", "",
         "na miejscu polecenia"},
        {"the value quoted at a line's start", "", "\"<#NOTATKA>\" x", "", "", "", "",
         "na miejscu polecenia"},
        {"an assignment before the value", "", "X=1 <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"sh -c with the value", "", "sh -c <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"bash -c \"...\" begun by the value", "", "bash -c \"<#NOTATKA>\"", "", "", "", "",
         "na miejscu polecenia"},
        {"sh -c '...' with the value after ;", "", "sh -c 'printf x; <#NOTATKA>'", "", "", "", "",
         "na miejscu polecenia"},
        {"eval with the value", "", "eval <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"trap with the value", "", "(trap <#NOTATKA> EXIT)", "", "", "", "", "na miejscu polecenia"},
        {"exec with the value", "", "(exec <#NOTATKA>)", "", "", "", "", "na miejscu polecenia"},
        {"env with an assignment and the value", "", "env A=1 <#NOTATKA>", "", "", "", "",
         "na miejscu polecenia"},
        {"xargs with the value", "", "printf x | xargs <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"xargs -n 1 with the value", "", "xargs -n 1 <#NOTATKA> </dev/null", "", "", "", "",
         "na miejscu polecenia"},
        {"xargs -0n 1 with the value", "", "xargs -0n 1 <#NOTATKA> </dev/null", "", "", "", "",
         "na miejscu polecenia"},
        {"sudo -u root with the value", "", "sudo -u root <#NOTATKA>", "", "", "", "",
         "na miejscu polecenia"},
        {"nice -n 5 with the value", "", "nice -n 5 <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"timeout 5 with the value", "", "timeout -s KILL 5 <#NOTATKA>", "", "", "", "",
         "na miejscu polecenia"},
        {"env -u with the value", "", "env -u X A=1 <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"exec -a with the value", "", "(exec -a nazwa <#NOTATKA>)", "", "", "", "", "na miejscu polecenia"},
        {"ssh host with the value", "", "ssh host <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"a here-document fed to sh, its line begun by the value", "sh <<EOF", "<#NOTATKA>", "EOF", "", "",
         "", "na miejscu polecenia"},
        {"a here-document fed to sh, the value after ;", "sh <<EOF", "printf x; <#NOTATKA>", "EOF", "", "",
         "", "na miejscu polecenia"},
        {"a here-document piped to sh, its line begun by the value", "cat <<EOF | sh", "<#NOTATKA>", "EOF",
         "", "", "", "na miejscu polecenia"},
        {"ssh host <<EOF, its line begun by the value", "ssh host <<EOF", "<#NOTATKA>", "EOF", "", "", "",
         "na miejscu polecenia"},
        // The second shell by the name the file's shell reads: quotes and backslashes gone.
        {"a here-document fed to s\"h\", its line begun by the value", "s\"h\" <<EOF", "<#NOTATKA>", "EOF",
         "", "", "", "na miejscu polecenia"},
        {"a here-document fed to 'ssh' host, its line begun by the value", "'ssh' host <<EOF", "<#NOTATKA>",
         "EOF", "", "", "", "na miejscu polecenia"},
        {"a here-document fed to \\bash, its line begun by the value", "\\bash <<EOF", "<#NOTATKA>", "EOF",
         "", "", "", "na miejscu polecenia"},
        {"a here-document fed to b''ash, the value after ;", "b''ash <<EOF", "printf x; <#NOTATKA>", "EOF",
         "", "", "", "na miejscu polecenia"},
        {"\"sh\" -c '...' begun by the value", "", "\"sh\" -c '<#NOTATKA>'", "", "", "", "",
         "na miejscu polecenia"},
        {"'bash' '-c' \"...\" with the value after ;", "", "'bash' '-c' \"printf x; <#NOTATKA>\"", "", "", "",
         "", "na miejscu polecenia"},
        {"\\eval with the value", "", "\\eval <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"\"ssh\" host \"...\" begun by the value", "", "\"ssh\" host \"<#NOTATKA>\"", "", "", "", "",
         "na miejscu polecenia"},
        {"e\"nv\" '--' with the value", "", "e\"nv\" '--' <#NOTATKA>", "", "", "", "",
         "na miejscu polecenia"},
        {"sh -c with \"--\" quoted, then the value", "", "sh -c \"--\" <#NOTATKA>", "", "", "", "",
         "na miejscu polecenia"},
        // A word of its own outside any quote is an option to its command when it begins with "-";
        // the first word after a shell's options is the script it runs.
        {"sh with the value", "", "sh <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"sh with an option and the value", "", "sh -e <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"busybox sh with the value", "", "busybox sh <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"ls with the value", "", "ls <#NOTATKA> 2>/dev/null", "", "", "", "", "", false, true, true},
        {"rm with the value", "", "rm <#NOTATKA> 2>/dev/null", "", "", "", "", "", false, true, false, true},
        {"a here-document fed to sh, rm with the value", "sh <<EOF", "rm <#NOTATKA> 2>/dev/null", "EOF", "",
         "", "", "", false, true, true, true},
        {"after --", "", "printf '[%s]\\n' x -- <#NOTATKA>", "", "[x]\n[--]\n[%1]\n"},
        {"after text glued to it", "", "printf '[%s]\\n' x<#NOTATKA>", "", "[x%1]\n"},
        // A line whose output a shell reads: every value on it, after it too.
        {"echo \"...\" | sh", "", "echo \"printf '[%s]\\n' <#NOTATKA>\" | sh", "", "", "", "",
         "którego wyjście czyta"},
        {"echo \"<#NOTATKA>\" | sh", "", "echo \"<#NOTATKA>\" | sh", "", "", "", "", "którego wyjście czyta"},
        {"printf before | bash -s", "", "printf '%s\\n' <#NOTATKA> | bash -s", "", "", "", "",
         "którego wyjście czyta"},
        {"a quoted value before | busybox sh", "", "printf '%s\\n' \"<#NOTATKA>\" | busybox sh", "", "", "",
         "", "którego wyjście czyta"},
        {"a value before | sudo sh", "", "printf '%s\\n' '<#NOTATKA>' | sudo -u root sh", "", "", "", "",
         "którego wyjście czyta"},
        {"a value before | ssh host", "", "echo '<#NOTATKA>' | ssh -p 22 host", "", "", "", "",
         "którego wyjście czyta"},
        {"a value before | xargs", "", "echo \"<#NOTATKA>\" | xargs -n 1 rm", "", "", "", "",
         "którego wyjście czyta"},
        {"a value before | . /dev/stdin", "", "echo \"<#NOTATKA>\" | . /dev/stdin", "", "", "", "",
         "którego wyjście czyta"},
        {"$( ) piped into sh", "", "echo \"$(printf '%s' <#NOTATKA>)\" | sh", "", "", "", "",
         "którego wyjście czyta"},
        {"a line continued into | sh", "", "echo \"<#NOTATKA>\" \\\n  | sh", "", "", "", "",
         "którego wyjście czyta"},
        {"eval \"$( )\"", "", "eval \"$(printf '%s' <#NOTATKA>)\"", "", "", "", "", "którego wyjście czyta"},
        {"sh -c \"$( )\"", "", "sh -c \"$(printf '%s' <#NOTATKA>)\"", "", "", "", "",
         "którego wyjście czyta"},
        {"a here-document fed to sh, the value before | sh", "sh <<EOF", "echo \"<#NOTATKA>\" | sh", "EOF",
         "", "", "", "którego wyjście czyta"},
        {"$( ) in a here-document fed to sh", "sh <<EOF", "[$(printf '%s' <#NOTATKA>)]", "EOF", "", "", "",
         "która czyta jego wyjście"},
        // No pipe, but a program not known to take data only shares the line.
        {"|| is no pipe", "", "printf '[%s]\\n' \"<#NOTATKA>\" || sh", "", "[%1]\n", "", "", "", false, true,
         false, true},
        {"a here-document piped to cat", "cat <<EOF | cat", "[<#NOTATKA>] | sh", "EOF", "[%1] | sh\n"},
        // A comment: no reader gets the value, so a blank is taken.
        {"a comment after a command", "", "printf '[%s]\\n' x # <#NOTATKA>", "", "[x]\n", "", "", "", true},
        {"a comment inside sh -c", "", "sh -c 'printf \"[%s]\\n\" x # <#NOTATKA>'", "", "[x]\n", "", "", "",
         false, true, false, true},
        // A safe word where a reader takes it for a program: only a number is taken there,
        // or the template is refused where the value is the command itself.
        {"a case's body", "", "case a in a) <#NOTATKA> ;; esac", "", "", "", "", "na miejscu polecenia",
         false, true, true},
        {"a redirection to a file before the value", "", ">plik <#NOTATKA>", "", "", "", "",
         "na miejscu polecenia", false, true, true},
        {"2>/dev/null before the value", "", "2>/dev/null <#NOTATKA>", "", "", "", "", "na miejscu polecenia",
         false, true, true},
        {". with the value", "", ". <#NOTATKA>", "", "", "", "", "", false, true, false, true},
        {"source with the value", "", "source <#NOTATKA> 2>/dev/null", "", "", "", "", "", false, true, false,
         true},
        {"timeout 5 with the value", "", "timeout 5 <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"timeout -- 5 with the value", "", "timeout -- 5 <#NOTATKA>", "", "", "", "", "", false, true, false,
         true},
        {"find -exec with the value", "", "find . -maxdepth 0 -exec <#NOTATKA> \\;", "", "", "", "", "",
         false, true, false, true},
        {"sh -c -- with the value", "", "sh -c -- <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"sh -c '--' with the value", "", "sh -c '--' <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"the value glued after a quote read by sh -c", "", "sh -c 'true; '<#NOTATKA>", "", "", "", "", "",
         false, true, false, true},
        {"the value glued after a quote read by eval", "", "eval 'true;'\"<#NOTATKA>\"", "", "", "", "", "",
         false, true, false, true},
        {"a here-document fed to sh, a quoted line begun by the value", "sh <<EOF", "\"<#NOTATKA>\" x", "EOF",
         "", "", "", "", false, true, false, true},
        {"a here-document fed to sh, sh -c '...' with the value", "sh <<EOF", "sh -c 'true; '<#NOTATKA>",
         "EOF", "", "", "", "", false, true, false, true},
        {"a here-document piped to sh on the line after it", "cat <<EOF |", "<#NOTATKA>", "EOF\nsh", "", "",
         "", "", false, true, false, true},
        {"a here-document piped to sh through a continued line", "cat <<EOF \\\n| sh", "<#NOTATKA>", "EOF",
         "", "", "", "na miejscu polecenia", false, true, true},
        {". /dev/stdin <<EOF", ". /dev/stdin <<EOF", "<#NOTATKA>", "EOF", "", "", "", "", false, true, false,
         true},
        {"env -u X with the value", "", "env -u X <#NOTATKA>", "", "", "", "", "na miejscu polecenia"},
        {"ssh host sh -c with the value", "", "ssh host sh -c <#NOTATKA>", "", "", "", "", "", false, true,
         false, true},
        {"ssh host eval with the value", "", "ssh host eval <#NOTATKA>", "", "", "", "", "", false, true,
         false, true},
        {"ssh -o ProxyCommand= with the value", "", "ssh -o ProxyCommand=<#NOTATKA> host true", "", "", "",
         "", "", false, true, false, true},
        {"a header ending in a continued line", "printf '[%s]\\n' \\", "<#NOTATKA>", "", "", "", "",
         "nagłówek kończy się w środku polecenia", false, true, true},
        // The whole file decides: a command around the value's line, or after
        // it, that is not known to take data runs what the line printed or wrote.
        {"a group piped to sh", "{", "echo <#NOTATKA>", "} | sh", "", "", "", "", false, true, false, true},
        {"a loop piped to sh", "for i in 1; do", "echo <#NOTATKA>", "done | sh", "", "", "", "", false, true,
         false, true},
        {"a file written, run by the next line", "", "echo <#NOTATKA> > k.sh\nsh k.sh", "", "", "", "", "",
         false, true, false, true},
        {"a document written to a file, run by the footer", "cat > k.sh <<EOF", "<#NOTATKA>", "EOF\nsh k.sh",
         "", "", "", "", false, true, false, true},
        {"output sent to a file by exec, run by the footer", "exec 3>&1 > k.sh", "echo <#NOTATKA>",
         "exec 1>&3\nsh k.sh", "", "", "", "", false, true, false, true},
        {"a listed name made a function", "echo() { eval \"$@\"; }", "echo <#NOTATKA>", "", "", "", "", "",
         false, true, false, true},
        {"ip netns e with the value", "", "ip netns e ns1 <#NOTATKA>", "", "", "", "", "", false, true, false,
         true},
        // A file another program runs later (a boot or cron script, a profile):
        // a value may reach it only as a number. A data file (a .txt, .log or
        // .csv file, /etc/ethers, /etc/hosts, /dev/null) takes any safe value.
        {"a value appended to a file a program may run", "", "echo <#NOTATKA> >> rc.local", "", "", "", "",
         "", false, false, false, true},
        {"a document written to a file a program may run", "cat >> cron <<EOF", "<#NOTATKA>", "EOF", "", "",
         "", "", false, false, false, true},
        {"a group written to a file a program may run", "{", "echo <#NOTATKA>", "} > rc.local", "", "", "",
         "", false, false, false, true},
        {"an if written to a file a program may run", "if true; then", "echo <#NOTATKA>", "fi >> k.sh", "",
         "", "", "", false, false, false, true},
        {"tee appending to a file a program may run", "", "echo <#NOTATKA> | tee -a profile.sh", "", "", "",
         "", "", false, false, false, true},
        {"tee with the value as its file", "", "printf x | tee <#NOTATKA>", "", "", "", "", "", false, false,
         false, true},
        {"a data file the line writes, read back", "", "printf '[%s]\\n' <#NOTATKA> >> lista.txt",
         "cat lista.txt", "[%1]\n", "", "", "", false, true, true},
        {"a document written to a data file, read back", "cat > lista.csv <<EOF", "<#NOTATKA>;1",
         "EOF\ncat lista.csv", "%1;1\n"},
        // A listed command that makes its data something else: printf -v a
        // variable (PATH, IFS), iptables' --modprobe shortened or glued a program.
        {"printf -v with the value", "", "printf -v PATH '%s' <#NOTATKA>", "", "", "", "", "", false, false,
         false, true},
        {"iptables --modprobe shortened", "", "iptables -L --modp=<#NOTATKA>", "", "", "", "", "", false,
         false, false, true},
        {"iptables -M glued to the value", "", "iptables -L -M<#NOTATKA>", "", "", "", "", "", false, false,
         false, true},
        // The option as the shell reads it: quotes, a backslash, a cluster,
        // a value spelling it after "-", or a word the template cannot tell
        // (a variable, a pattern, bash's braces) that may be it.
        {"iptables -M in double quotes glued to the value", "", "iptables -L \"-M\"<#NOTATKA>", "", "", "",
         "", "", false, false, false, true},
        {"iptables --modprobe in single quotes", "", "iptables -L '--modprobe'=<#NOTATKA>", "", "", "", "",
         "", false, false, false, true},
        {"iptables -M with its letter quoted", "", "iptables -L -\"M\"<#NOTATKA>", "", "", "", "", "", false,
         false, false, true},
        {"iptables -M after an empty quote", "", "iptables -L -\"\"M<#NOTATKA>", "", "", "", "", "", false,
         false, false, true},
        {"iptables -M after a backslash", "", "iptables -L \\-M<#NOTATKA>", "", "", "", "", "", false, false,
         false, true},
        {"iptables -M closing a cluster", "", "iptables -L -vM<#NOTATKA>", "", "", "", "", "", false, false,
         false, true},
        {"iptables option spelt by the value after -", "", "iptables -L -<#NOTATKA>", "", "", "", "", "",
         false, false, false, true},
        {"iptables long option spelt by the value", "", "iptables -L --<#NOTATKA>", "", "", "", "", "", false,
         false, false, true},
        {"iptables option from a variable", "", "iptables -L \"$OPCJA\" <#NOTATKA>", "", "", "", "", "",
         false, false, false, true},
        {"iptables option from a pattern", "", "iptables -L -[M]<#NOTATKA>", "", "", "", "", "", false, false,
         false, true},
        {"iptables option from bash braces", "", "iptables -L {-M,}<#NOTATKA>", "", "", "", "", "", false,
         false, false, true},
        {"printf -v with its letter quoted", "", "printf -\"v\"PATH '%s' <#NOTATKA>", "", "", "", "", "",
         false, false, false, true},
        {"printf -v after a backslash", "", "printf \\-v PATH '%s' <#NOTATKA>", "", "", "", "", "", false,
         false, false, true},
        {"printf option spelt by the value after -", "", "printf -<#NOTATKA> '%s'", "", "", "", "", "", false,
         false, false, true},
        {"printf's first word from a variable", "", "printf \"$F\" <#NOTATKA>", "", "", "", "", "", false,
         false, false, true},
        {"exec in quotes among a listed command's words", "", "echo e\"xec\" <#NOTATKA>", "", "", "", "", "",
         false, false, false, true},
        {"logger option spelt by the value after -", "", "logger -<#NOTATKA> 2>/dev/null", "", "", "", "", "",
         false, false, false, true},
        {"logger long option spelt by the value", "", "logger --<#NOTATKA> 2>/dev/null", "", "", "", "", "",
         false, false, false, true},
        {"ipset option spelt by the value after -", "", "ipset -<#NOTATKA> save 2>/dev/null", "", "", "", "",
         "", false, false, false, true},
        {"logger option from a variable", "", "logger \"$O\" <#NOTATKA> 2>/dev/null", "", "", "", "", "",
         false, false, false, true},
        // The program reached through a runner, or its option spelt another way.
        {"command iptables -M glued to the value", "", "command iptables -L -M<#NOTATKA>", "", "", "", "", "",
         false, false, false, true},
        {"env iptables -M glued to the value", "", "env iptables -L -M<#NOTATKA>", "", "", "", "", "", false,
         false, false, true},
        {"busybox iptables -M glued to the value", "", "busybox iptables -L -M<#NOTATKA>", "", "", "", "", "",
         false, false, false, true},
        {"iptables -M with its dash quoted", "", "iptables -L \"-\"M<#NOTATKA>", "", "", "", "", "", false,
         false, false, true},
        {"iptables --modprobe with a quoted dash", "", "iptables -L '-'-modprobe=<#NOTATKA>", "", "", "", "",
         "", false, false, false, true},
        {"iptables -M after tabs", "", "iptables\t-L\t-M<#NOTATKA>", "", "", "", "", "", false, false, false,
         true},
        {"xargs iptables -M glued to the value", "", "xargs iptables -L -M<#NOTATKA> </dev/null", "", "", "",
         "", "", false, false, false, true},
        {"a here-document fed to a reader from a variable, its line begun by the value", "\"$SH\" <<EOF",
         "<#NOTATKA>", "EOF", "", "", "", "", false, false, false, true},
        // "--" ends the options as the program reads it, its quotes gone.
        {"grep's pattern after a quoted --", "", "grep -c \"--\" <#NOTATKA> /dev/null", "", "0\n"},
        {"grep's pattern after a single-quoted --", "", "grep -c '--' <#NOTATKA> /dev/null", "", "0\n"},
        {"grep's pattern beside a variable that may be -f", "", "grep -c <#NOTATKA> \"$F\" /dev/null", "", "",
         "", "", "", false, false, false, true},
        // A data file copied by a later line to a file a program runs, and a
        // .txt file in a folder whose every file cron reads.
        {"a data file copied to a file a program may run", "", "echo <#NOTATKA> >> lista.txt",
         "cat lista.txt >> rc.local", "", "", "", "", false, false, false, true},
        {"a data file grepped into a file a program may run", "", "echo <#NOTATKA> >> lista.txt",
         "grep . lista.txt > k.sh", "", "", "", "", false, false, false, true},
        {"a .txt file in a cron folder", "", "echo <#NOTATKA> >> /etc/cron.d/isp.txt", "", "", "", "", "",
         false, false, false, true},
        {"a .txt file reached through ..", "", "echo <#NOTATKA> >> cron.d/../lista.txt", "", "", "", "", "",
         false, false, false, true},
        // Every word after tee's "--" is a file it writes, one begun by "-" too.
        {"tee -- writing a file begun by -", "", "echo <#NOTATKA> | tee -- -k.sh", "", "", "", "", "", false,
         false, false, true},
        {"tee -- with the value in its file's name", "", "printf x | tee -- -<#NOTATKA>", "", "", "", "", "",
         false, false, false, true},
        {"tee -a -- appending to a file a program may run", "", "echo <#NOTATKA> | tee -a -- rc.local", "",
         "", "", "", "", false, false, false, true},
        {"tee -a -- appending to a data file, read back", "",
         "printf '[%s]\\n' <#NOTATKA> | tee -a -- lista.txt >/dev/null", "cat lista.txt", "[%1]\n", "", "",
         "", false, true, true},
        // A file the value would name: ethtool flashes it into the card or
        // writes a dump to it; rm, touch and mkdir delete or make it.
        {"ethtool -f with the value as the firmware's file", "", "ethtool -f eth0 <#NOTATKA>", "", "", "", "",
         "", false, false, false, true},
        {"ethtool --flash with the value as the firmware's file", "", "ethtool --flash eth0 <#NOTATKA> 0", "",
         "", "", "", "", false, false, false, true},
        {"ethtool -w with the value as the dump's file", "", "ethtool -w eth0 data <#NOTATKA>", "", "", "",
         "", "", false, false, false, true},
        {"ethtool -s with the value", "", "ethtool -s eth0 msglvl <#NOTATKA> 2>/dev/null", "", "", "", "", "",
         false, false, true},
        {"touch with the value", "", "touch <#NOTATKA>", "", "", "", "", "", false, false, false, true},
        {"mkdir -p with the value in a folder's path", "", "mkdir -p isp/<#NOTATKA>", "", "", "", "", "",
         false, false, false, true},
        {"rm -f with the value in a file's path", "", "rm -f isp/<#NOTATKA>.txt", "", "", "", "", "", false,
         false, false, true},
        // A file a value would name and the listed program reads: cat and
        // grep print it (/etc/shadow), logger sends it to the system's log,
        // arp, bridge, ipset and ebtables load or save their tables from it.
        {"cat with the value as its file", "", "cat <#NOTATKA> 2>/dev/null", "", "", "", "", "", false, false,
         false, true},
        {"grep with the value as a file after its pattern", "", "grep -h x <#NOTATKA> 2>/dev/null", "", "",
         "", "", "", false, false, false, true},
        {"grep with the value before -e, a file", "", "grep <#NOTATKA> -e x /dev/null", "", "", "", "", "",
         false, false, false, true},
        {"grep -f with the value as its patterns' file", "", "grep -f <#NOTATKA> /dev/null", "", "", "", "",
         "", false, false, false, true},
        {"grep with the value as its pattern", "", "grep -c <#NOTATKA> /dev/null", "", "0\n", "", "", "",
         false, true, true},
        {"grep -e with the value as its pattern", "", "grep -ic -e <#NOTATKA> /dev/null", "", "0\n", "", "",
         "", false, true, true},
        {"logger -f with the value as the file it logs", "", "logger -f <#NOTATKA> 2>/dev/null", "", "", "",
         "", "", false, false, false, true},
        {"logger --file= glued to the value", "", "logger --fi=<#NOTATKA> 2>/dev/null", "", "", "", "", "",
         false, false, false, true},
        {"arp -f with the value as its file", "", "arp -f <#NOTATKA> 2>/dev/null", "", "", "", "", "", false,
         false, false, true},
        {"bridge -batch with the value as its file", "", "bridge -batch <#NOTATKA> 2>/dev/null", "", "", "",
         "", "", false, false, false, true},
        {"ipset -f with the value as its file", "", "ipset -f <#NOTATKA> save 2>/dev/null", "", "", "", "",
         "", false, false, false, true},
        {"ebtables --atomic-file with the value", "", "ebtables --atomic-file <#NOTATKA> --atomic-save", "",
         "", "", "", "", false, false, false, true},
        // A data file read by a later line into a file a program runs: by cat
        // beside a here-document, or by bash's "$(< file)".
        {"a data file copied by cat beside a here-document", "", "echo <#NOTATKA> >> lista.txt",
         "cat lista.txt - <<EOF >> rc.local\nEOF", "", "", "", "", false, false, false, true},
        {"a data file read by $(< ) into a file a program may run", "", "echo <#NOTATKA> >> lista.txt",
         "printf '%s\\n' \"$(<lista.txt)\" >> rc.local", "", "", "", "", false, false, false, true},
        // A listed name by a path outside the system's folders is a program of its own.
        {"a program of its own named as a listed one", "", "./echo <#NOTATKA>", "", "", "", "", "", false,
         false, false, true},
        {"echo by its system path", "", "/bin/echo <#NOTATKA>", "", "%1\n", "", "", "", false, true, true},
        // Programs known to take their arguments as data between a header and a
        // footer of the same: any safe value, as typed.
        {"printf between a comment header and exit", "#!/bin/sh", "printf '[%s]\\n' <#NOTATKA>", "exit 0",
         "[%1]\n", "", "", "", false, true, true},
        // Programs known to take their arguments as data, piped: any safe value, as typed.
        {"printf piped to cat", "", "printf '[%s]\\n' <#NOTATKA> | cat", "", "[%1]\n", "", "", "", false,
         true, true},
    };
    return places;
}

QString ShellValueOneLine(QString value)
{
    for (QChar& c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    return value;
}

bool ShellSafeValue(const QString& value, bool blank, bool noDash)
{
    static const QRegularExpression safe(QStringLiteral("^[\\p{L}0-9.,_/:@+-]*$"));
    static const QRegularExpression safeBlank(QStringLiteral("^[\\p{L}0-9 .,_/:@+-]*$"));
    if (noDash && value.startsWith(QLatin1Char('-'))) return false;
    return (blank ? safeBlank : safe).match(ShellValueOneLine(value)).hasMatch();
}

bool ShellSafeValue(const QString& value, const TShellTemplatePlace& place)
{
    static const QRegularExpression number(QStringLiteral("^([0-9][0-9.:,]*)?$"));
    if (place.Numeric) return number.match(ShellValueOneLine(value)).hasMatch();
    return ShellSafeValue(value, place.Blank, place.NoDash);
}

QString HostileShellValue(QRandomGenerator& random, int index)
{
    // Each command makes the file "zle" in the script's folder.
    static const char* const fixed[] = {
        "x $(: > zle) y",
        "x ; : > zle",
        "a\ttouch\tf",
        "x\n: > zle",
        "x\r\nEOF\r\n: > zle",
        "x [/system reboot] y",
        // A plain word before the marker's command: a header's open command takes only the first line.
        "Nowak",
        "zle",
        "EOF",
        "-n",
        "--help",
        "Łódź-Żółć_ąęśćńź/ŁÓDŹ:10.0.0.1@a,b+c",
        "Олена",
        "x $(: > zle) `: > zle` ; : > zle",
        "EOF",
        "KONIEC",
        "\tKONIEC",
        "O'Brien \"cytat\" \\ \\\\ \\$x $x ${x} $((1)) !",
        "'; : > zle; '",
        "\"; : > zle; \"",
        "\nEOF\n: > zle\n",
        "",
        " ",
        "a\\",
        "$(",
        "`",
        ")",
        "x address=0.0.0.0/0 list=dozwoleni",
        // Numbers: an address, a speed, a list of ports.
        "10.0.0.1",
        "2048",
        "80,443:8080",
    };
    const int count = int(std::size(fixed));
    if (index < count) return QString::fromUtf8(fixed[index]);
    static const QStringList pieces = {
        QStringLiteral("'"),         QStringLiteral("\""),  QStringLiteral("`"),
        QStringLiteral("$"),         QStringLiteral("("),   QStringLiteral(")"),
        QStringLiteral(";"),         QStringLiteral("&"),   QStringLiteral("|"),
        QStringLiteral("<"),         QStringLiteral(">"),   QStringLiteral("\\"),
        QStringLiteral("{"),         QStringLiteral("}"),   QStringLiteral("*"),
        QStringLiteral("?"),         QStringLiteral("["),   QStringLiteral("]"),
        QStringLiteral("~"),         QStringLiteral("#"),   QStringLiteral("!"),
        QStringLiteral("="),         QStringLiteral(" "),   QStringLiteral("\t"),
        QStringLiteral("\n"),        QStringLiteral("\r"),  QStringLiteral("EOF"),
        QStringLiteral("KONIEC"),    QStringLiteral("%s"),  QStringLiteral("$(: > zle)"),
        QStringLiteral("`: > zle`"), QStringLiteral("x"),   QStringLiteral("-"),
        QStringLiteral("<<"),        QStringLiteral("$(("),
    };
    // What a shell file takes, hostile where it stands: delimiters, option
    // signs, the marker's command as a word, letters of other scripts.
    static const QStringList safe = {
        QStringLiteral("EOF"), QStringLiteral("KONIEC"), QStringLiteral("zle"), QStringLiteral("-"),
        QStringLiteral("--"),  QStringLiteral("."),      QStringLiteral(","),   QStringLiteral("_"),
        QStringLiteral("/"),   QStringLiteral(":"),      QStringLiteral("@"),   QStringLiteral("+"),
        QStringLiteral("x"),   QStringLiteral("Ż"),      QStringLiteral("ł"),   QStringLiteral("é"),
        QStringLiteral("Ж"),   QStringLiteral("7"),      QStringLiteral("n"),   QStringLiteral("e"),
    };
    // Every ASCII character and a few beyond: control ones, DEL, NBSP, a line separator.
    static const QStringList any = [] {
        QStringList l;
        for (char16_t c = 0; c < 0x80; ++c)
            l << QString(QChar(c));
        l << QStringLiteral("\u00a0") << QStringLiteral("\u2028") << QStringLiteral("\u0085")
          << QStringLiteral("\U0001F600");
        return l;
    }();
    QString value;
    const int length = int(random.bounded(1, 12));
    const quint32 kind = random.bounded(4u);
    for (int i = 0; i < length; ++i) {
        const QStringList& from = kind == 0 ? pieces : kind == 1 ? any : safe;
        value += from.at(int(random.bounded(int(from.size()))));
        // A rare blank among safe pieces: taken only in a comment.
        if (kind == 3 && random.bounded(8u) == 0) value += QLatin1Char(' ');
    }
    return value;
}

QString ExpectedShellOutput(const TShellTemplatePlace& place, const QStringList& values)
{
    QString out = QString::fromUtf8(place.Before);
    for (const QString& v : values)
        out += QString::fromUtf8(place.Each).replace(QStringLiteral("%1"), ShellValueOneLine(v));
    return out + QString::fromUtf8(place.After);
}

const std::vector<TShell>& InstalledShells()
{
    static const std::vector<TShell> shells = [] {
        std::vector<TShell> found;
        for (const char* name : {"sh", "dash", "bash", "busybox"}) {
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (path.isEmpty()) continue;
            if (!std::strcmp(name, "busybox"))
                found.push_back({QStringLiteral("busybox sh"), path, {QStringLiteral("sh")}});
            else
                found.push_back({QString::fromLatin1(name), path, {}});
        }
        return found;
    }();
    return shells;
}

namespace {

bool writeScript(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text);
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

TShellRun RunShellScript(const QStringList& lines, const TShell* shell)
{
    TShellRun run;
    QTemporaryDir dir;
    if (!dir.isValid()) return run;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // Programs that run a command given them, tee and grep, for the templates that call them.
    for (const char* program : {"cat", "env", "timeout", "find", "tee", "grep"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty()) QFile::link(path, bin + QLatin1Char('/') + QString::fromLatin1(program));
    }
    const TShell sh{QStringLiteral("sh"), QStandardPaths::findExecutable(QStringLiteral("sh")), {}};
    if (!shell) shell = &sh;
    // The second shells a template starts are the shell under test; ssh runs
    // its words joined by blanks, as the remote login shell gets them.
    const QString dash = QStandardPaths::findExecutable(QStringLiteral("dash"));
    const QByteArray start = ("#!" + (dash.isEmpty() ? sh.Program : dash) + "\nexec " + shell->Program + " " +
                              shell->Args.join(QLatin1Char(' ')))
                                 .toUtf8();
    // ssh skips its options (a ProxyCommand runs by the shell), takes the
    // host, and runs the rest joined by blanks.
    const QByteArray shellRun = start.mid(start.indexOf('\n') + 1 + int(std::strlen("exec ")));
    const QString ssh = QStringLiteral(
        "while [ $# -gt 0 ]; do\n"
        "  case \"$1\" in\n"
        "    -o) case \"$2\" in ProxyCommand=*) %1 -c \"${2#ProxyCommand=}\" </dev/null;; esac; shift 2;;\n"
        "    -oProxyCommand=*) %1 -c \"${1#-oProxyCommand=}\" </dev/null; shift;;\n"
        "    -[bcDEeFIiJLlmOopQRSWw]) shift 2;;\n"
        "    -*) shift;;\n"
        "    *) shift; break;;\n"
        "  esac\n"
        "done\n"
        "if [ $# -gt 0 ]; then %1 -c \"$*\"; else %1; fi\n");
    // A link where the program is the shell by that name (busybox takes "sh" as its applet).
    const bool linkSh = shell->Args.isEmpty() || shell->Args == QStringList{QStringLiteral("sh")};
    bool ok = (linkSh ? QFile::link(shell->Program, bin + QStringLiteral("/sh"))
                      : writeScript(bin + QStringLiteral("/sh"), start + " \"$@\"\n")) &&
              (shell->Args.isEmpty() ? QFile::link(shell->Program, bin + QStringLiteral("/bash"))
                                     : writeScript(bin + QStringLiteral("/bash"), start + " \"$@\"\n")) &&
              writeScript(bin + QStringLiteral("/ssh"), start.left(start.indexOf('\n') + 1) +
                                                            ssh.arg(QString::fromUtf8(shellRun)).toUtf8()) &&
              writeScript(bin + QStringLiteral("/zle"), start.left(start.indexOf('\n') + 1) + ": > zle\n");
    if (!ok) return run;
    const QString work = dir.filePath(QStringLiteral("praca"));
    QDir().mkpath(work);
    const QString script = dir.filePath(QStringLiteral("skrypt.sh"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return run;
    f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    f.close();
    QProcess p;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), bin);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(work);
    p.start(shell->Program, shell->Args + QStringList{script});
    // Nothing to read: a shell that reads its input gets its end at once. A
    // script that starts a shell per value takes its time on a busy machine.
    p.closeWriteChannel();
    run.Finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    run.Output = QString::fromUtf8(p.readAllStandardOutput());
    run.CommandRan = QFileInfo::exists(work + QStringLiteral("/zle"));
    return run;
}
