// The about box and the licence agreement it opens.
#include "mainwindow/forms/OProgramie.h"

#include "core/MessageBox.h"
#include "core/Session.h"
#include "mainwindow/forms/UmowaLicencyjna.h"
#include "tests/support/UrlRecorder.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// The title, the version label (the literal and ProgramVersion, so both must agree), the maker
// notice and the fixed lines are checked, and the close button must hide the form.
TEST(OProgramie, ShowsVersionNoticeAndWhatItWorksWith)
{
    TFormOProgramie form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("O Programie ...."));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("v6.14"));
    EXPECT_EQ(form.Label1->text(), ProgramVersion);
    EXPECT_EQ(form.Label2->text(), MakerNotice);
    QStringList texts;
    // Every label's text is collected so that the fixed lines are found whichever label carries
    // them.
    for (QLabel* l : form.findChildren<QLabel*>())
        texts << l->text();
    for (const char* fixed : {"Gotowy do współpracy z INTRUX FiQs 7.x, 8.x, 9.x i 10.x",
                              "Gotowy do współpracy ze skryptami dla MikroTik", "KSeF"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(fixed))) << fixed;
    form.ZamknijBtn->click();
    EXPECT_FALSE(form.isVisible());
}

TEST(OProgramie, AddressLabelOpensTheMakersPage)
{
    TUrlRecorder urls({QStringLiteral("https")});
    TFormOProgramie form;
    form.show();
    emit form.Label3->linkActivated(MakerWebAddress);
    ASSERT_EQ(urls.Urls.size(), 1);
    EXPECT_EQ(urls.Urls[0].toString(), MakerWebAddress);
}

TEST(OProgramie, LicenceButtonOpensTheAgreement)
{
    TFormOProgramie form;
    form.show();
    QString title, text;
    // This is queued before the click because the licence window blocks the click until it is
    // closed. The lambda runs inside that window's loop, reads it and closes it with its own
    // button.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TFormUmowaLicencyjna*>(QApplication::activeModalWidget());
        // With no modal window active, both strings stay empty and the checks below fail.
        if (!w) return;
        title = w->windowTitle();
        text = w->Memo1->toPlainText();
        w->ZamknijBtn->click();
    });
    form.LicencjaBtn->click();
    EXPECT_EQ(title, QStringLiteral("Umowa licencyjna"));
    EXPECT_EQ(text, LicenceAgreementText());
    // Checks that the agreement has text, so two empty strings cannot pass the check above.
    EXPECT_FALSE(text.isEmpty());
}
