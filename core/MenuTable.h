#pragma once
// A menu as data: one row per command in the order the menu shows them, with
// the rights level it checks and its action. The window builds its menu bar
// from the rows; a command whose action has not come yet keeps its row, so
// the table can say which commands are still missing.
#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The command checks no rights level before its action (it may check one
// inside, after looking at the current row).
inline constexpr int kNoRightsCheck = -1;
// A row added without a level; no command of a finished table has it.
inline constexpr int kRightsLevelUnset = -2;

struct TMenuCommand
{
    // The captions of the menus from the bar down, '/' between them: "&Plik/Wczytaj i wykonaj plik SQL".
    QString menu;
    // Empty for a separator.
    QString caption;
    // The level passed to RightDenied before the action, or kNoRightsCheck.
    int level = kRightsLevelUnset;
    // Unset: the command reports the program's missing part.
    std::function<void()> action;
    QKeySequence shortcut;
    // The system binds nothing to the item: it does nothing, not even the missing-part error.
    bool noAction = false;

    bool isSeparator() const { return caption.isEmpty(); }
    // "&Plik/Zakończ": the path the menu bar finds the item by.
    QString path() const;
    bool hasAction() const { return bool(action) || noAction; }
};

class TMenuTable
{
public:
    TMenuCommand& add(const QString& menu, const QString& caption, int level,
                      std::function<void()> action = {});
    // An item the system leaves without an action.
    void addWithoutAction(const QString& menu, const QString& caption);
    void addSeparator(const QString& menu);

    const std::vector<TMenuCommand>& rows() const { return m_rows; }
    // The commands (separators left out), in menu order.
    std::vector<const TMenuCommand*> commands() const;
    // The paths of the commands still without an action, in menu order.
    QStringList withoutAction() const;
    // The row of a command by its path; nullptr when there is none.
    const TMenuCommand* find(const QString& path) const;

private:
    std::vector<TMenuCommand> m_rows;
};
