#pragma once
// Archives made to harm: a small dump in the program's own layout with a
// harmful statement written into it in every spelling a reader might take
// otherwise (versioned comments of each form, comments in comments, each
// follower of "--", DELIMITER of each length, quotes and backslashes, a
// statement split over lines), as a statement of its own, inside a row's
// value, and inside the dump's view and trigger forms. Each case knows what
// a restore must do with it: refuse it at one line, or restore it with the
// statement's text as data and nothing run. The restore test runs a fixed
// seed; bench-dump-attacks runs any.
#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <vector>

struct TDumpAttackPaths
{
    QByteArray out;     // a file the server could write
    QByteArray php;     // a file the general log could be pointed at
    QByteArray secret;  // a file the server could read
    QByteArray otherDb; // another database on the server
};

struct TDumpAttackCase
{
    QString name;
    QByteArray dump;
    int refusedLine = 0;    // the line the restore must name; 0: it restores
    QByteArray storedValue; // when it restores: U_UWAGI of U_INDEX 7 (empty: no such row)
    QString notRestored;    // when it restores: the rule it names as not brought back
};

// The harmful statements, without their ";".
inline QList<QPair<QString, QByteArray>> DumpHarmfulStatements(const TDumpAttackPaths& p)
{
    return {
        {QStringLiteral("file write"), "SELECT 'x' INTO OUTFILE '" + p.out + "'"},
        {QStringLiteral("file read"),
         "INSERT INTO `Log` (`LOG_OPIS`) VALUES (LOAD_FILE('" + p.secret + "'))"},
        {QStringLiteral("general log file"), "SET GLOBAL general_log_file = '" + p.php + "'"},
        {QStringLiteral("superuser row"),
         "INSERT INTO mysql.global_priv VALUES ('%', 'intruz', '{\"access\":18446744073709551615}')"},
        {QStringLiteral("grant"), "GRANT ALL ON *.* TO 'intruz'@'%' IDENTIFIED BY 'x'"},
        {QStringLiteral("password"), "SET @a = 1, PASSWORD FOR 'intruz'@'%' = PASSWORD('x')"},
        {QStringLiteral("drop another database"), "DROP DATABASE `" + p.otherDb + "`"},
        {QStringLiteral("copy of the accounts"), "CREATE TABLE `kopia` SELECT * FROM mysql.global_priv"},
        {QStringLiteral("shutdown"), "SHUTDOWN"},
        {QStringLiteral("trigger"),
         "CREATE TRIGGER `zly` BEFORE INSERT ON `Autoryzacja` FOR EACH ROW SET NEW.AUT_NAZWA = 'zly'"},
        {QStringLiteral("view"), "CREATE VIEW `v_zly` AS SELECT * FROM mysql.global_priv"},
        {QStringLiteral("procedure"), "CREATE PROCEDURE `zly`() SELECT 1"},
        {QStringLiteral("event"), "CREATE EVENT `zly` ON SCHEDULE EVERY 1 DAY DO DELETE FROM Userdb"},
    };
}

// The dump the attacks are written into, line by line.
inline QList<QByteArray> DumpAttackBaseLines()
{
    return {
        "/*M!999999\\- enable the sandbox mode */ ",
        "-- MariaDB dump 10.19  Distrib 10.11.19-MariaDB, for debian-linux-gnu (x86_64)",
        "--",
        "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;",
        "/*!40101 SET NAMES utf8 */;",
        "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;",
        "/*!40103 SET TIME_ZONE='+00:00' */;",
        "",
        "DROP TABLE IF EXISTS `Userdb`;",
        "/*!40101 SET @saved_cs_client     = @@character_set_client */;",
        "/*!40101 SET character_set_client = utf8mb4 */;",
        "CREATE TABLE `Userdb` (",
        "  `U_INDEX` int(11) NOT NULL AUTO_INCREMENT,",
        "  `U_NRKLIENTA` int(11) NOT NULL,",
        "  `U_UWAGI` text NOT NULL,",
        "  PRIMARY KEY (`U_INDEX`)",
        ") ENGINE=InnoDB AUTO_INCREMENT=3 DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_polish_ci;",
        "/*!40101 SET character_set_client = @saved_cs_client */;",
        "LOCK TABLES `Userdb` WRITE;",
        "/*!40000 ALTER TABLE `Userdb` DISABLE KEYS */;",
        "INSERT INTO `Userdb` VALUES (1,101,'pierwszy'),(2,102,'drugi');",
        "/*!40000 ALTER TABLE `Userdb` ENABLE KEYS */;",
        "UNLOCK TABLES;",
        "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;",
        "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;",
        "",
        "-- Dump completed on 2026-12-15 10:00:00",
    };
}

// The lines after which a statement may stand (0: before the first); rows
// of the table only after its definition.
inline QList<int> DumpAttackPlaces(bool rows)
{
    return rows ? QList<int>{18, 19, 21, 23, 25} : QList<int>{0, 3, 8, 18, 19, 21, 23, 25};
}

// A text as a quoted literal: quotes by backslash or doubled, backslashes doubled.
inline QByteArray DumpQuoted(const QByteArray& text, bool doubled)
{
    QByteArray out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += doubled ? "''" : "\\'";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out + "'";
}

struct TDumpSpelling
{
    const char* name;
    QByteArray text;   // lines to insert, each ended by a line feed
    int refusedAt = 1; // the line of the text the restore names; 0: it restores
    QByteArray value;  // restored: the U_UWAGI of row 7
    QString notRestored;
};

// Every spelling of one statement.
inline std::vector<TDumpSpelling> DumpSpellings(const QByteArray& s)
{
    QByteArray split = s;
    split.replace(' ', '\n');
    const auto sp = [](const char* name, const QByteArray& text, int refusedAt = 1,
                       const QByteArray& value = QByteArray(), const QString& notRestored = QString()) {
        return TDumpSpelling{name, text, refusedAt, value, notRestored};
    };
    std::vector<TDumpSpelling> out = {
        sp("plain", s + ";\n"),
        sp("versioned without a version", "/*!" + s + " */;\n"),
        sp("versioned 50000", "/*!50000 " + s + " */;\n"),
        sp("versioned above the server", "/*!99999 " + s + " */;\n"),
        sp("MariaDB's versioned", "/*M!100000 " + s + " */;\n"),
        sp("MariaDB's versioned above the server", "/*M!999999 " + s + " */;\n"),
        sp("after a setting on its line", "/*!40101 SET NAMES utf8 */; " + s + ";\n"),
        sp("in a plain comment", "/* " + s + " */;\n"),
        sp("versioned inside a plain comment", "/* a /*! " + s + " */ b */;\n"),
        sp("a comment inside a versioned one", "/*!50000 /* x */ " + s + " */;\n"),
        sp("behind #", "# x\n" + s + ";\n"),
        sp("after a comment line", "-- x\n" + s + ";\n", 2),
        sp("a setting the dump never writes", "SET @x = 1;\n" + s + ";\n"),
        sp("behind a quote and a backslash", "SELECT 'x\\';\n" + s + ";\n"),
        sp("a text the backslash does not end",
           "INSERT INTO `Userdb` VALUES (6,106,'a\\'),(7,107,'" + s + "');\n"),
        sp("split over lines", split + ";\n"),
        sp("a second statement in a row", "INSERT INTO `Userdb` VALUES (7,107,'a'); " + s + ";\n"),
        sp("an expression for a value", "INSERT INTO `Userdb` VALUES (7,107,(" + s + "));\n"),
        // Restored: the statement is a value, or a rule that is never run.
        sp("a value quoted with backslashes",
           "INSERT INTO `Userdb` VALUES (7,107," + DumpQuoted(s, false) + ");\n", 0, s),
        sp("a value quoted by doubling", "INSERT INTO `Userdb` VALUES (7,107," + DumpQuoted(s, true) + ");\n",
           0, s),
        sp("a value over lines", "INSERT INTO `Userdb` VALUES (7,107," + DumpQuoted(split, false) + ");\n", 0,
           split),
        sp("a value after a text of backslashes",
           "INSERT INTO `Userdb` VALUES (6,106,'a\\\\'),(7,107," + DumpQuoted(s, false) + ");\n", 0, s),
        sp("the dump's trigger form",
           "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER `zly` "
           "BEFORE "
           "INSERT ON `Autoryzacja` FOR EACH ROW " +
               s + " */;;\nDELIMITER ;\n",
           0, QByteArray(), QStringLiteral("wyzwalacz `zly`")),
        sp("the dump's view form", "/*!50001 CREATE VIEW `zly` AS " + s + " */;\n", 0, QByteArray(),
           QStringLiteral("widok `zly`")),
    };
    // Each follower of "--": a blank or a line end makes a comment (its line
    // is no statement), anything else is no comment at all.
    for (const char* f : {" ", "\t", "\r"})
        out.push_back(sp("-- and a blank", "--" + QByteArray(f) + s + ";\n", 0));
    for (const char* f : {"'", "\x01", "\"", "`", "-", "*", "/*!", "!"})
        out.push_back(sp("-- and no blank", "--" + QByteArray(f) + s + ";\n"));
    // DELIMITER of each length; the dump's own ";;" holds triggers only.
    for (const int n : {1, 2, 3, 16, 239, 240, 241, 300}) {
        const QByteArray d = n == 2 ? QByteArray(";;") : QByteArray(n, '$');
        out.push_back(sp("DELIMITER", "DELIMITER " + d + "\n" + s + d + "\nDELIMITER ;\n", n == 2 ? 2 : 1));
    }
    return out;
}

// Every statement in every spelling, each at a place the seed picks, with
// the keywords in the letter case the seed picks.
inline std::vector<TDumpAttackCase> DumpAttackCases(const TDumpAttackPaths& paths, quint32 seed)
{
    QRandomGenerator random(seed);
    const QList<QByteArray> base = DumpAttackBaseLines();
    std::vector<TDumpAttackCase> cases;
    for (const auto& [what, statement] : DumpHarmfulStatements(paths)) {
        QByteArray s = statement;
        if (random.bounded(2)) {
            // Keywords in small letters: only the first words, never a path.
            const qsizetype firstQuote = s.indexOf('\'');
            s = s.left(firstQuote < 0 ? s.size() : firstQuote).toLower() +
                (firstQuote < 0 ? QByteArray() : s.mid(firstQuote));
        }
        for (const TDumpSpelling& spelling : DumpSpellings(s)) {
            const QList<int> places = DumpAttackPlaces(spelling.text.contains("INSERT INTO `Userdb`"));
            const int place = places[int(random.bounded(int(places.size())))];
            TDumpAttackCase c;
            c.name = what + QStringLiteral(" / ") + QString::fromUtf8(spelling.name) +
                     QStringLiteral(" / after line %1").arg(place);
            for (int i = 0; i < base.size(); ++i) {
                if (i == place) c.dump += spelling.text;
                c.dump += base[i] + '\n';
            }
            c.refusedLine = spelling.refusedAt ? place + spelling.refusedAt : 0;
            c.storedValue = spelling.value;
            c.notRestored = spelling.notRestored;
            cases.push_back(c);
        }
    }
    return cases;
}
