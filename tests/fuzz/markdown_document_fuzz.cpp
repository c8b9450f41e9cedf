// Any bytes an agent may write, rendered as a finished reply: the markdown document must never
// crash, hang or load anything, and must lay out.

#include "ui/chat/markdown_document.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class NoResources : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override
    {
        // Nothing of a reply is ever fetched; a request for anything is a fault.
        std::abort();
    }
};

const varnel::MarkdownStyle &style()
{
    static const varnel::MarkdownStyle style = [] {
        varnel::MarkdownStyle s;
        s.body = varnel::fontOfPixelSize(QFont(QStringLiteral("DejaVu Sans")), 14.5);
        s.mono = QFont(QStringLiteral("DejaVu Sans Mono"));
        s.heading1 = s.heading2 = s.heading3 = s.body;
        s.text = s.muted = s.accent = s.surfaceRaised = s.border = Qt::black;
        return s;
    }();
    return style;
}

#ifdef VARNEL_LIBFUZZER
// The first character of a script makes Qt look through every installed font for one that has it,
// which under the sanitizers takes seconds, once per process. Laying out one character of every
// script before the first input keeps that search out of the time of whichever input comes first,
// so libFuzzer's limit for one input measures our code. The replay has no such limit and skips it.
void loadFallbackFonts()
{
    QString sample;
    QList<QChar::Script> seen;
    for (char32_t c = 0x20; c < 0x30000; ++c) {
        const auto script = QChar::script(c);
        if (script <= QChar::Script_Common || seen.contains(script))
            continue;
        seen.append(script);
        sample.append(QString::fromUcs4(&c, 1));
        sample.append(u' ');
    }
    NoResources document;
    document.setTextWidth(400);
    varnel::renderMarkdown(document, sample + QStringLiteral("\n\n`") + sample + u'`', style());
    (void)varnel::decorationsOf(document);
}
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's per-thread state is gone by the time static objects are, and the
    // application object would outlive it.
    static auto *app = new QGuiApplication(*argc, *argv);
    (void)app;
#ifdef VARNEL_LIBFUZZER
    loadFallbackFonts();
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Replies past the markdown limit are never parsed; keep runs to what the view renders.
    if (size > 64 * 1024)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    NoResources document;
    document.setTextWidth(400);
    varnel::renderMarkdown(document, text, style());
    (void)varnel::decorationsOf(document);
    return 0;
}
