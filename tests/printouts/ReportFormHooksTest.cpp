// The report forms reach their preview and a direct print's progress through
// their hooks only: without the windows a preview is a reported program fault,
// a print still prints, and a progress the operator cancels stops the job.
#include "core/MessageBox.h"
#include "output/ReportForm.h"
#include "platform/PdfPrinterName.h"
#include "tests/printouts/DrukFvFixture.h"

#include <memory>
#include <stdexcept>

namespace {

// Two pages, one line each.
std::shared_ptr<TReportDocument> twoPages()
{
    TReport r;
    r.Title = QStringLiteral("Hooki_raportu");
    r.Begin();
    const char* lines[] = {"Zażółć gęślą jaźń", "Strona druga"};
    for (const char* line : lines) {
        if (line != lines[0]) r.NewPage();
        r.PrintBand(10, false, [line](TBandCanvas& c) {
            c.text(QRectF(0, 0, 80, 5), QString::fromUtf8(line), ReportFont(10));
            return true;
        });
    }
    return r.End();
}

class TwoPageForm : public TReportForm
{
public:
    int Built = 0;
    bool Fails = false; // as a report that cannot be built (a refused document, a lost server)

protected:
    std::shared_ptr<TReportDocument> BuildReport() override
    {
        ++Built;
        if (Fails) throw std::runtime_error("no report");
        return twoPages();
    }
};

// Cancels the job at its first page.
class CancellingProgress : public TReportPrintProgress
{
public:
    explicit CancellingProgress(int& steps) : m_steps(steps) {}
    bool Step(int) override
    {
        ++m_steps;
        return false;
    }

private:
    int& m_steps;
};

class ReportFormHooksTest : public DrukFvTest
{
protected:
    void SetUp() override
    {
        DrukFvTest::SetUp();
        TMD::ClearRecorded();
        TMD::SetTestHook([](const TMD::Shown&) { return mrOk; });
    }
    void TearDown() override
    {
        TMD::ClearTestHook();
        ReportFormHooks() = m_saved;
        DrukFvTest::TearDown();
    }
    static QStringList shown()
    {
        QStringList texts;
        for (const TMD::Shown& s : TMD::Recorded())
            texts << s.text;
        return texts;
    }
    TReportFormHooks m_saved = ReportFormHooks();
};

} // namespace

TEST_F(ReportFormHooksTest, PreviewWithoutItsWindowIsReportedAndBuildsNothing)
{
    ReportFormHooks().preview = nullptr;
    TwoPageForm form;
    EXPECT_EQ(form.PrintPreview(), nullptr);
    EXPECT_EQ(form.Built, 0);
    EXPECT_EQ(shown(), QStringList{ProgramPartMissingText(QStringLiteral("Podgląd wydruku"))});
}

TEST_F(ReportFormHooksTest, DirectPrintWithoutAProgressStillPrints)
{
    ReportFormHooks().printProgress = nullptr;
    TwoPageForm form;
    form.PrinterName = ProgramPdfPrinterName;
    form.PrintDirect();
    ASSERT_FALSE(form.LastPdfFile.isEmpty());
    const QString text = flat(PdfText(form.LastPdfFile));
    EXPECT_TRUE(text.contains(QStringLiteral("Zażółć gęślą jaźń"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Strona druga"))) << text.toStdString();
    EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('|')).toStdString();
}

TEST_F(ReportFormHooksTest, CancelledProgressStopsThePrintWithoutBlamingThePrinter)
{
    int steps = 0;
    ReportFormHooks().printProgress = [&steps](TReportPrinter*) -> std::unique_ptr<TReportPrintProgress> {
        return std::make_unique<CancellingProgress>(steps);
    };
    TReportPrinter printer;
    printer.Document = twoPages();
    ASSERT_EQ(printer.Document->pageCount(), 2);
    printer.PrinterName = ProgramPdfPrinterName;
    EXPECT_FALSE(printer.Print(1));
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(shown().isEmpty()) << shown().join(QLatin1Char('|')).toStdString();
}

// A preview that did not open keeps no print callback on its form: the next
// preview of that form, printed, must not call the earlier caller's.
TEST_F(ReportFormHooksTest, APreviewThatDidNotOpenDropsItsPrintCallback)
{
    struct TCase
    {
        const char* rule;
        bool withWindow;
        bool fails;
    };
    const TCase cases[] = {
        {"no preview window in the program", false, false},
        {"the report cannot be built", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rule);
        std::unique_ptr<TReportPrinter> opened;
        auto keep = [&opened](TReportPrinter* printer) -> TFormPodgladRaportu* {
            opened.reset(printer);
            return nullptr;
        };
        ReportFormHooks().preview = nullptr;
        if (c.withWindow) ReportFormHooks().preview = keep;
        TwoPageForm form;
        form.Fails = c.fails;
        int earlier = 0;
        form.OnPreviewPrinted = [&earlier] { ++earlier; };
        if (c.fails)
            EXPECT_THROW(form.PrintPreview(), std::runtime_error);
        else
            EXPECT_EQ(form.PrintPreview(), nullptr);
        EXPECT_EQ(opened.get(), nullptr);
        // Later the same form opens a preview for someone else, who prints it.
        form.Fails = false;
        ReportFormHooks().preview = keep;
        form.PrintPreview();
        ASSERT_NE(opened.get(), nullptr);
        opened->PrinterName = ProgramPdfPrinterName;
        EXPECT_TRUE(opened->Print(1));
        EXPECT_EQ(earlier, 0);
    }
}
