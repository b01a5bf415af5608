// The tariff picker: what it writes for each target kind, the first click
// that picks and closes, and the subscriber editor filled through the
// installed hook with its numbers following on the post.
#include "network/forms/WybierzTaryfe.h"
#include "billing/SaldoBazy.h"
#include "core/DataModule.h"
#include "core/MessageBox.h"
#include "core/Query.h"
#include "core/forms/CardGrid.h"
#include "mainwindow/forms/InstallHooks.h"
#include "mainwindow/forms/MainWindowHooks.h"
#include "mainwindow/forms/UserDodaj.h"
#include "tests/support/MainWindowDesk.h"
#include "tests/support/RowInsert.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class WybierzTaryfeDb : public MainWindowDesk
{
protected:
    void SetUp() override
    {
        MainWindowDesk::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        TMD::SetTestHook([](const TMD::Shown&) { return int(mrYes); });
        addTariff("Biznes", "50M", "10M", "60M", "20M");
        addTariff("Dom", "100M", "20M", "", "30M");
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        MainWindowDesk::TearDown();
    }
    void addTariff(const char* name, const char* down, const char* up, const char* downNight,
                   const char* upNight)
    {
        InsertRow(S(), "Taryfy",
                  {{"TAR_NAZWA", QString::fromUtf8(name)},
                   {"TAR_PASMODOWNLOADDZIENTXT", QString::fromUtf8(down)},
                   {"TAR_PASMOUPLOADDZIENTXT", QString::fromUtf8(up)},
                   {"TAR_PASMODOWNLOADNOCTXT", QString::fromUtf8(downNight)},
                   {"TAR_PASMOUPLOADNOCTXT", QString::fromUtf8(upNight)}});
    }
    // Runs the picker for a kind; the handler acts in the window; the columns written.
    QMap<QString, QString> pick(const QString& kind, const std::function<void(TFormWybierzTaryfe*)>& handler,
                                bool* picked = nullptr)
    {
        QMap<QString, QString> written;
        QTimer::singleShot(50, [handler] {
            auto* w = qobject_cast<TFormWybierzTaryfe*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            handler(w);
            if (w->isVisible()) w->done(2);
        });
        const bool ok = PickTariff(kind, [&written](const QString& c, const QString& t) { written[c] = t; });
        if (picked) *picked = ok;
        return written;
    }
    static void clickRow(TFormWybierzTaryfe* w, int row)
    {
        QTableView* grid = w->DBGrid1;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
    }
};

TEST_F(WybierzTaryfeDb, TheFirstClickPicksTheRowAndCloses)
{
    bool picked = false;
    const auto written = pick(
        QStringLiteral("M"),
        [](TFormWybierzTaryfe* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Taryfy"));
            EXPECT_EQ(w->DBGrid1->model()->columnCount(), 1);
            EXPECT_EQ(w->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nazwa"));
            EXPECT_EQ(w->DBGrid1->model()->rowCount(), 2);
            clickRow(w, 1);
            EXPECT_FALSE(w->isVisible());
        },
        &picked);
    EXPECT_TRUE(picked);
    const QMap<QString, QString> expected{{QStringLiteral("M_PASMODOWNLOADDZIENTXT"), QStringLiteral("100M")},
                                          {QStringLiteral("M_PASMOUPLOADDZIENTXT"), QStringLiteral("20M")},
                                          {QStringLiteral("M_PASMODOWNLOADNOCTXT"), QString()},
                                          {QStringLiteral("M_PASMOUPLOADNOCTXT"), QStringLiteral("30M")}};
    EXPECT_EQ(written, expected);
}

TEST_F(WybierzTaryfeDb, AnotherKindOrAnulujWritesNothing)
{
    bool picked = true;
    EXPECT_TRUE(pick(
                    QStringLiteral("X"), [](TFormWybierzTaryfe* w) { w->BitBtnWybierz->click(); }, &picked)
                    .isEmpty());
    EXPECT_FALSE(picked);
    EXPECT_TRUE(pick(
                    QStringLiteral("I"), [](TFormWybierzTaryfe* w) { w->BitBtnAnuluj->click(); }, &picked)
                    .isEmpty());
    EXPECT_FALSE(picked);
}

TEST_F(WybierzTaryfeDb, TheSubscriberEditorIsFilledAndItsNumbersFollowOnPost)
{
    const TMainWindowHooks saved = MainWindowHooks();
    const auto restore = qScopeGuard([&saved] { MainWindowHooks() = saved; });
    InstallProgramHooks();
    MainWindowHooks().askForCompanyName = nullptr;
    TMD::SetTestHook([](const TMD::Shown&) { return int(mrYes); });
    const int user = InsertRow(S(), "Userdb",
                               {{"U_NRKLIENTA", 7},
                                {"U_NAZWISKO", QStringLiteral("Nowak")},
                                {"U_PASMODOWNLOADNOCTXT", QStringLiteral("8M")}});
    QTimer::singleShot(50, [] {
        auto* editor = qobject_cast<TFormUserDodaj*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        QTimer::singleShot(50, [] {
            auto* w = qobject_cast<TFormWybierzTaryfe*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            clickRow(w, 1);
        });
        editor->ButtonTaryfa->click();
        EXPECT_EQ(editor->Edit(QStringLiteral("U_PASMODOWNLOADDZIENTXT"))->text(), QStringLiteral("100M"));
        EXPECT_EQ(editor->Edit(QStringLiteral("U_PASMODOWNLOADNOCTXT"))->text(), QString());
        editor->BitBtnZapisz->click();
        if (editor->isVisible()) editor->reject();
    });
    EXPECT_TRUE(EditUser(user));
    EXPECT_TRUE(TSaldoBazy::WaitAll(20000));
    auto value = [this, user](const char* column) {
        return S()->GetQueryValueAsString(
            QStringLiteral("select %1 from Userdb where U_INDEX=:p1").arg(QLatin1String(column)), {user});
    };
    EXPECT_EQ(value("U_PASMOUPLOADDZIENTXT"), QStringLiteral("20M"));
    EXPECT_EQ(value("U_PASMODOWNLOADDZIEN"), QString::number(100 * 1048576));
    EXPECT_EQ(value("U_PASMODOWNLOADNOCTXT"), QString());
    EXPECT_EQ(value("U_PASMODOWNLOADNOC"), QStringLiteral("0"));
}
