#include "core/MenuTable.h"

QString TMenuCommand::path() const
{
    return menu + QLatin1Char('/') + caption;
}

TMenuCommand& TMenuTable::add(const QString& menu, const QString& caption, int level,
                              std::function<void()> action)
{
    TMenuCommand row;
    row.menu = menu;
    row.caption = caption;
    row.level = level;
    row.action = std::move(action);
    m_rows.push_back(std::move(row));
    return m_rows.back();
}

void TMenuTable::addWithoutAction(const QString& menu, const QString& caption)
{
    add(menu, caption, kNoRightsCheck).noAction = true;
}

void TMenuTable::addSeparator(const QString& menu)
{
    TMenuCommand row;
    row.menu = menu;
    row.level = kNoRightsCheck;
    m_rows.push_back(std::move(row));
}

std::vector<const TMenuCommand*> TMenuTable::commands() const
{
    std::vector<const TMenuCommand*> out;
    for (const TMenuCommand& row : m_rows)
        if (!row.isSeparator()) out.push_back(&row);
    return out;
}

QStringList TMenuTable::withoutAction() const
{
    QStringList out;
    for (const TMenuCommand* c : commands())
        if (!c->hasAction()) out << c->path();
    return out;
}

const TMenuCommand* TMenuTable::find(const QString& path) const
{
    for (const TMenuCommand* c : commands())
        if (c->path() == path) return c;
    return nullptr;
}
