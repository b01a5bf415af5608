// Dates typed into the date field every window uses: the day the text names,
// or refused in the field naming it and why, the text kept for mending; the
// window does not accept while a field holds a refused text.
#include "core/DateText.h"
#include "core/MessageBox.h"
#include "core/forms/DateTimePicker.h"
#include "core/forms/FormEx.h"
#include "tests/support/TypedDates.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QDate kShown(2025, 6, 15);

class TypedDateFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TMD::SetTestHook([](const TMD::Shown&) { return 0; });
        TMD::ClearRecorded();
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        TMD::ClearRecorded();
    }
    static QStringList shown()
    {
        QStringList out;
        for (const TMD::Shown& s : TMD::Recorded())
            out << s.text;
        return out;
    }
};

// A window with one date field beside its label, and a field after it.
struct TDateWindow
{
    explicit TDateWindow(bool withTickBox)
    {
        auto* g = new QGridLayout(&form);
        g->addWidget(new QLabel(QStringLiteral("Data początkowa"), &form), 0, 0);
        picker = new TDateTimePicker(&form);
        picker->SetShowCheckbox(withTickBox);
        picker->SetDate(kShown);
        g->addWidget(picker, 0, 1);
        next = new QLineEdit(&form);
        g->addWidget(next, 1, 1);
    }
    TDateEdit* edit() const { return picker->DateEdit(); }
    void type(const char* text) const
    {
        edit()->selectAll();
        QTest::keyClicks(edit(), QString::fromUtf8(text));
    }
    TFormEx form;
    TDateTimePicker* picker = nullptr;
    QLineEdit* next = nullptr;
};

} // namespace

TEST_F(TypedDateFields, TheReaderTakesTheDayTheTextNamesOrSaysWhy)
{
    for (const TTypedDate& c : kTypedDates) {
        const TDateText d = ReadTypedDateText(QString::fromUtf8(c.typed));
        if (*c.date) {
            EXPECT_EQ(d.Date, QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate)) << c.typed;
        } else {
            EXPECT_FALSE(d.Ok()) << c.typed;
            EXPECT_TRUE(d.Reason.contains(QString::fromUtf8(c.reason)))
                << c.typed << ": " << d.Reason.toStdString();
        }
    }
}

// Enter in the field takes the typed day; a refused text stays in the field,
// the date stays the one shown before, and "Zapisz" (accept) waits for it.
TEST_F(TypedDateFields, EnterTakesTheDayOrRefusesInTheFieldAndTheWindowWaits)
{
    for (const TTypedDate& c : kTypedDates) {
        SCOPED_TRACE(c.typed);
        TMD::ClearRecorded();
        TDateWindow w(false);
        w.type(c.typed);
        QTest::keyClick(w.edit(), Qt::Key_Return);
        if (*c.date) {
            EXPECT_EQ(shown(), QStringList());
            EXPECT_EQ(w.picker->Date(), QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate));
            EXPECT_EQ(w.edit()->text(), QString::fromLatin1(c.date));
            w.form.accept();
            EXPECT_EQ(w.form.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(shown().size(), 1);
        EXPECT_TRUE(
            shown()[0].startsWith(QStringLiteral("Data początkowa: „%1”").arg(QString::fromUtf8(c.typed))))
            << shown()[0].toStdString();
        EXPECT_TRUE(shown()[0].contains(QString::fromUtf8(c.reason))) << shown()[0].toStdString();
        EXPECT_EQ(w.edit()->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(w.picker->Date(), kShown);
        w.form.accept();
        EXPECT_NE(w.form.result(), QDialog::Accepted);
        EXPECT_EQ(shown().size(), 2);
    }
}

// An empty field unticks a date with a tick box and is refused in one
// without; a day past the field's range is refused, not moved into it.
TEST_F(TypedDateFields, EmptyFieldsAndTheRangeAreTheFieldsOwn)
{
    const struct
    {
        const char* rule;
        bool tickBox;
        const char* typed;
        const char* refusal; // empty: taken
        bool ticked;
    } cases[] = {
        {"an empty date with a tick box is no date", true, "", "", false},
        {"an empty date without one is refused", false, "", "pole jest puste", true},
        {"blanks are empty", true, "   ", "", false},
        {"a day past the latest allowed", false, "2026-03-02",
         "najpóźniejsza dozwolona w tym polu (2026-03-01)", true},
        {"a day before the earliest allowed", false, "31.12.2025",
         "najwcześniejsza dozwolona w tym polu (2026-01-01)", true},
        {"the latest allowed day", false, "2026-03-01", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        TMD::ClearRecorded();
        TDateWindow w(c.tickBox);
        w.edit()->setDateRange(QDate(2026, 1, 1), QDate(2026, 3, 1));
        const QDate before = w.picker->Date();
        w.type(c.typed);
        if (QByteArray(c.typed).isEmpty()) w.edit()->clear();
        QTest::keyClick(w.edit(), Qt::Key_Return);
        EXPECT_EQ(w.picker->Checked(), c.ticked);
        if (*c.refusal) {
            ASSERT_EQ(shown().size(), 1);
            EXPECT_TRUE(shown()[0].contains(QString::fromUtf8(c.refusal))) << shown()[0].toStdString();
            EXPECT_EQ(w.picker->Date(), before);
        } else {
            EXPECT_EQ(shown(), QStringList());
        }
    }
}

// Leaving the field with a refused text says so once, after the click that
// left it; "Zapisz" pressed meanwhile says it in its place.
TEST_F(TypedDateFields, LeavingTheFieldSaysItOnce)
{
    TDateWindow w(false);
    w.form.show();
    w.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.form));
    w.edit()->setFocus();
    w.type("2026-02-30");
    w.next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(shown(), QStringList()) << "not inside the focus change";
    QTest::qWait(20);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].contains(QStringLiteral("luty 2026 ma 28 dni")));
    EXPECT_TRUE(w.edit()->hasFocus());

    TMD::ClearRecorded();
    w.edit()->selectAll();
    QTest::keyClicks(w.edit(), QStringLiteral("2026-04-31"));
    w.next->setFocus(Qt::MouseFocusReason);
    w.form.accept();
    QTest::qWait(20);
    EXPECT_EQ(shown().size(), 1);
    EXPECT_TRUE(w.form.isVisible());
    EXPECT_EQ(w.picker->Date(), kShown);
}

// A toolbar button or a shortcut runs its handler with the focus still in the
// field, before the field took the typed text: the handler reads the day the
// field shows, or no date for an emptied field with a tick box; a refused text
// leaves the day read before (the window's accept tells it).
TEST_F(TypedDateFields, AHandlerRunWithTheFocusInTheFieldReadsWhatItShows)
{
    const struct
    {
        const char* typed;
        bool tickBox;
        QDate date;
        bool checked;
    } cases[] = {
        {"2026-03-15", false, QDate(2026, 3, 15), true},
        {" 15.03.2026 ", false, QDate(2026, 3, 15), true},
        {"2026-02-30", false, kShown, true},
        {"2026-03-1", false, kShown, true},
        {"", true, kShown, false},
        {"2026-03-15", true, QDate(2026, 3, 15), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TDateWindow w(c.tickBox);
        w.type(c.typed);
        if (!*c.typed) w.edit()->clear();
        EXPECT_EQ(w.picker->Date(), c.date);
        EXPECT_EQ(w.picker->Checked(), c.checked);
        EXPECT_EQ(shown(), QStringList());
    }
}

// Squeezed into a list's filter bar, the field still shows a whole date
// beside its calendar button.
TEST_F(TypedDateFields, ASqueezedFieldShowsTheWholeDate)
{
    QWidget bar;
    auto* row = new QHBoxLayout(&bar);
    auto* picker = new TDateTimePicker(&bar);
    picker->SetShowCheckbox(true);
    picker->SetDate(QDate(2026, 12, 14));
    row->addWidget(picker);
    row->addWidget(new QLineEdit(&bar), 1);
    bar.resize(200, 30);
    bar.show();
    QApplication::processEvents();
    const TDateEdit* edit = picker->DateEdit();
    const int text = edit->fontMetrics().horizontalAdvance(edit->text());
    const int button = edit->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, edit);
    EXPECT_GE(edit->width(), text + button) << edit->width();
}
