#include <QByteArrayView>
#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QTranslator>

namespace {

/// Qt reads `tr(a, b)` as source text and comment, and falls back to `a`. On the phone they are a
/// resource id and its English text, so this translator of last resort answers with `b`.
class EnglishDefaults : public QTranslator {
public:
    QString translate(const char* context, const char* id, const char* english,
                      int count) const override
    {
        thread_local bool askingOthers = false;
        if (askingOthers || !english || !isResourceId(id))
            return {};

        // Translators that were installed before the toolkit was loaded come after this one.
        const QScopedValueRollback guard(askingOthers, true);
        const QString translated = QCoreApplication::translate(context, id, english, count);
        return translated == QLatin1StringView(id) ? QString::fromUtf8(english) : translated;
    }

private:
    static bool isResourceId(QByteArrayView text)
    {
        return text.startsWith("TXT_RID_") || text.startsWith("FMT_RID_");
    }
};

void installEnglishDefaults()
{
    auto* translator = new EnglishDefaults;
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installEnglishDefaults)
