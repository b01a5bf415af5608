#include "ksef/FakturaXmlPula.h"

#include "core/DedicatedSession.h"
#include "core/WorkerThreads.h"
#include "ksef/FakturaKorektaXml.h"
#include "ksef/FakturaXml.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <libxml/parser.h>

void WriteKsefXmlFiles(char kind, const QString& folder, std::vector<TKsefXmlFile>& files,
                       const std::function<bool(int done)>& progress)
{
    if (files.empty()) return;
    const Fa3::TSellerSettings seller = Fa3::ReadSellerSettings();
    // libxml2 sets itself up once on this thread before threads use it.
    xmlInitParser();
    // Small portions keep the workers equally busy to the end.
    constexpr size_t kPortion = 16;
    std::atomic<size_t> next{0};
    std::atomic<int> done{0};
    const int workers =
        int(std::min<size_t>(size_t(WorkerPoolSize()), (files.size() + kPortion - 1) / kPortion));
    RunWorkerPool(
        workers,
        [&](int, const std::atomic<bool>& stop) {
            const auto s = TDedicatedSession::OpenConnection(QStringLiteral("ksefxml"));
            for (;;) {
                const size_t first = next.fetch_add(kPortion);
                if (first >= files.size() || stop.load()) return;
                for (size_t i = first; i < std::min(first + kPortion, files.size()); ++i) {
                    TKsefXmlFile& f = files[i];
                    try {
                        const QByteArray xml = kind == 'K'
                                                   ? Fa3::CorrectionDocument(s.get(), f.Index, seller, false)
                                                   : Fa3::InvoiceDocument(s.get(), f.Index, seller);
                        if (!xml.isEmpty())
                            f.Path = Fa3::SaveToFolder(
                                folder, kind == 'K' ? KsefFvkXmlName(f.Index) : KsefFvXmlName(f.Index), xml);
                    } catch (const std::exception& e) {
                        f.Error = QString::fromUtf8(e.what());
                    }
                    ++done;
                }
            }
        },
        [&] { return progress && progress(done.load()); });
}
