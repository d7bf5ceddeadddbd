#include "platform/spelling/spell_check.h"

#include "platform/core/after_first_paint.h"
#include "platform/core/background_work.h"

#include <hunspell.hxx>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QSignalBlocker>
#include <QStringEncoder>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace wl {

namespace {

// ---- The dictionary -----------------------------------------------------------------------------

class Dictionary {
public:
    Dictionary(const QString& affPath, const QString& dicPath)
        : m_hunspell(QFile::encodeName(affPath).constData(), QFile::encodeName(dicPath).constData())
    {
        // Dictionaries name their encoding in the .aff file's SET line,
        // "UTF-8" or an older 8-bit one such as "ISO8859-1".
        QByteArray name = QByteArray::fromStdString(m_hunspell.get_dict_encoding()).toUpper();
        const QByteArray bare = QByteArray(name).replace("-", "").replace("_", "");
        if (bare == "UTF8")
            m_encoding = Encoding::Utf8;
        else if (bare == "ISO88591" || bare == "LATIN1")
            m_encoding = Encoding::Latin1;
        else {
            if (name.startsWith("ISO8859"))
                name.insert(3, '-');
            m_otherEncoding = name;
        }
        readScripts(affPath);
    }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // Only called on the user-interface thread: Hunspell is not thread-safe,
    // and the worker that loaded it has finished with it.
    bool IsMisspelt(QStringView word) const
    {
        if (!isInItsScripts(word))
            return false;
        QString plain = word.toString();
        // Typographic apostrophes are spelled as the dictionaries spell them.
        plain.replace(QChar(0x2019), QLatin1Char('\'')).replace(QChar(0x02BC), QLatin1Char('\''));
        const std::optional<std::string> encoded = encode(plain);
        // A word the dictionary cannot even write is not its to judge.
        return encoded && !m_hunspell.spell(*encoded);
    }

private:
    enum class Encoding { Utf8, Latin1, Other };

    // The scripts the dictionary writes in, from the letters its TRY line
    // offers for corrections. A word in another script (Chinese in an English
    // text) is not its to judge.
    void readScripts(const QString& affPath)
    {
        QFile aff(affPath);
        if (!aff.open(QIODevice::ReadOnly))
            return;
        while (!aff.atEnd()) {
            const QByteArray line = aff.readLine(64 * 1024).trimmed();
            if (!line.startsWith("TRY ") && !line.startsWith("TRY\t"))
                continue;
            const QString letters = decode(line.mid(3).trimmed());
            for (qsizetype i = 0; i < letters.size(); ++i)
                if (letters[i].isLetter() && !m_scripts.contains(letters[i].script()))
                    m_scripts.append(letters[i].script());
            return;
        }
    }

    bool isInItsScripts(QStringView word) const
    {
        if (m_scripts.isEmpty())
            return true;
        const QList<uint> codePoints = word.toUcs4();
        return std::all_of(codePoints.begin(), codePoints.end(), [this](uint c) {
            const QChar::Script script = QChar::script(c);
            return !QChar::isLetter(c) || script == QChar::Script_Common || script == QChar::Script_Inherited
                || m_scripts.contains(script);
        });
    }

    QString decode(const QByteArray& bytes) const
    {
        switch (m_encoding) {
        case Encoding::Utf8:
            return QString::fromUtf8(bytes);
        case Encoding::Latin1:
            return QString::fromLatin1(bytes);
        case Encoding::Other:
            break;
        }
        QStringDecoder decoder(m_otherEncoding.constData());
        if (!decoder.isValid())
            return {};
        QString text = decoder.decode(bytes);
        return decoder.hasError() ? QString() : text;
    }

    std::optional<std::string> encode(const QString& word) const
    {
        switch (m_encoding) {
        case Encoding::Utf8:
            return word.toStdString();
        case Encoding::Latin1:
            if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.unicode() > 0xFF; }))
                return std::nullopt;
            return word.toLatin1().toStdString();
        case Encoding::Other:
            break;
        }
        QStringEncoder encoder(m_otherEncoding.constData());
        if (!encoder.isValid())
            return std::nullopt;
        const QByteArray bytes = encoder.encode(word);
        if (encoder.hasError())
            return std::nullopt;
        return bytes.toStdString();
    }

    mutable Hunspell m_hunspell; // spell() is not const, though it changes nothing we see
    Encoding m_encoding = Encoding::Other;
    QByteArray m_otherEncoding;
    QList<QChar::Script> m_scripts;
};

using DictionaryRef = std::shared_ptr<const Dictionary>;

// A .dic file starts with its word count; anything else is not a dictionary
// Hunspell can use, and would have every word marked as misspelt.
bool LooksLikeDictionary(const QString& affPath, const QString& dicPath)
{
    if (!QFileInfo(affPath).isFile() || !QFileInfo(dicPath).isFile())
        return false;
    QFile dic(dicPath);
    if (!dic.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int count = dic.readLine(64).trimmed().toInt(&ok);
    return ok && count > 0 && QFile(affPath).open(QIODevice::ReadOnly);
}

// The dictionary of `language` in `folder`: "de_DE" exactly; "de" as
// "de_DE" first, then any other "de_*".
std::optional<std::pair<QString, QString>> FindDictionary(const QString& folder, const QString& language)
{
    const QDir dir(folder);
    QStringList names{language};
    if (!language.contains(QLatin1Char('_'))) {
        names = {language + QLatin1Char('_') + language.toUpper()};
        for (const QString& aff : dir.entryList({language + QStringLiteral("_*.aff")}, QDir::Files, QDir::Name))
            names.append(QFileInfo(aff).completeBaseName());
    }
    for (const QString& name : names) {
        const QString aff = dir.filePath(name + QStringLiteral(".aff"));
        const QString dic = dir.filePath(name + QStringLiteral(".dic"));
        if (LooksLikeDictionary(aff, dic))
            return std::make_pair(aff, dic);
    }
    return std::nullopt;
}

DictionaryRef LoadDictionary(const std::vector<std::string>& folders, const std::vector<std::string>& languages)
{
    // The user's language in any folder comes before the fallback in the first.
    for (const std::string& language : languages)
        for (const std::string& folder : folders)
            if (auto paths = FindDictionary(QString::fromStdString(folder), QString::fromStdString(language)))
                return std::make_shared<const Dictionary>(paths->first, paths->second);
    return nullptr;
}

// One load of the dictionary, on the worker pool. Whoever needs it first
// loads it: a worker, or WaitForSpellingDictionary when no worker has begun
// (the pool busy or stopped), which so never waits on the pool's queue.
struct DictionaryLoad {
    enum class State { NotAsked, Waiting, Running, Finished };

    explicit DictionaryLoad(std::vector<std::string> searched) : folders(std::move(searched)) {}

    const std::vector<std::string> folders;
    std::mutex mutex;
    std::condition_variable finished;
    State state = State::NotAsked;
    std::vector<std::string> languages;
    DictionaryRef dictionary;

    // On the user-interface thread only: the load was asked for, and who is
    // told once it is done.
    bool asked = false;
    bool told = false;
    std::vector<std::function<void(const DictionaryRef&)>> whenReady;

    // Loads unless someone has begun; true when this call did.
    bool LoadUnlessBegun()
    {
        std::vector<std::string> wanted;
        {
            std::lock_guard lock(mutex);
            if (state == State::Running || state == State::Finished)
                return false;
            state = State::Running;
            wanted = languages;
        }
        DictionaryRef loaded;
        try {
            loaded = LoadDictionary(folders, wanted);
        } catch (...) {
            // Spelling marks are a help, never a reason to fail.
        }
        {
            std::lock_guard lock(mutex);
            dictionary = std::move(loaded);
            state = State::Finished;
        }
        finished.notify_all();
        return true;
    }

    std::optional<DictionaryRef> IfFinished()
    {
        std::lock_guard lock(mutex);
        return state == State::Finished ? std::optional(dictionary) : std::nullopt;
    }

    // On the user-interface thread, once finished.
    void Tell()
    {
        if (told)
            return;
        told = true;
        const DictionaryRef ready = *IfFinished();
        for (auto& tell : std::exchange(whenReady, {}))
            tell(ready);
    }
};

using DictionaryLoadRef = std::shared_ptr<DictionaryLoad>;

struct DictionaryLoading {
    std::vector<std::string> folders = SystemSpellingFolders();
    DictionaryLoadRef current;
};

// Touched on the user-interface thread only.
DictionaryLoading& Loading()
{
    static DictionaryLoading loading;
    return loading;
}

// Hands the load to the pool unless it has been already.
void BeginLoading(const DictionaryLoadRef& load)
{
    load->asked = true;
    {
        std::lock_guard lock(load->mutex);
        if (load->state != DictionaryLoad::State::NotAsked)
            return;
        load->state = DictionaryLoad::State::Waiting;
        load->languages = SpellingLanguages();
    }
    // A job the pool drops unrun, as it stops, leaves the load to be asked
    // for again rather than waited for in vain.
    struct Handed {
        DictionaryLoadRef load;
        ~Handed()
        {
            if (!load)
                return;
            std::lock_guard lock(load->mutex);
            if (load->state == DictionaryLoad::State::Waiting)
                load->state = DictionaryLoad::State::NotAsked;
        }
    };
    auto handed = std::make_shared<Handed>();
    handed->load = load;
    RunInBackground([handed] {
        if (handed->load->LoadUnlessBegun())
            RunOnInterfaceThread([load = handed->load] { load->Tell(); });
    });
}

// The process's dictionary, loading on the worker pool: reading a large
// dictionary takes about a tenth of a second, which the window that asks for
// it must not wait for. The load begins once the first window has painted, so
// that it does not slow the opening, or at once when `now`.
DictionaryLoadRef SharedDictionary(bool now)
{
    DictionaryLoading& loading = Loading();
    if (!loading.current) {
        loading.current = std::make_shared<DictionaryLoad>(loading.folders);
        if (!now)
            AfterFirstPaint([weak = std::weak_ptr<DictionaryLoad>(loading.current)] {
                // Only the load asked for: the folders may have changed since.
                if (auto load = weak.lock(); load && load == Loading().current)
                    BeginLoading(load);
            });
    }
    if (now || loading.current->asked)
        BeginLoading(loading.current);
    return loading.current;
}

// ---- Words --------------------------------------------------------------------------------------

bool IsApostrophe(char32_t c) { return c == U'\'' || c == 0x2019 || c == 0x02BC; }

bool IsWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || IsApostrophe(c);
}

char32_t CodePointAt(QStringView text, qsizetype i, qsizetype* units)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    *units = 1;
    return text[i].unicode();
}

// A stretch without spaces that names a place rather than words: a web or
// mail address, a domain, a file's name or path.
bool IsAddressLike(QStringView run)
{
    if (run.contains(u"://") || run.contains(u'@') || run.startsWith(u"www.", Qt::CaseInsensitive)
        || run.startsWith(u'/') || run.startsWith(u"~/"))
        return true;
    for (qsizetype i = 1; i + 1 < run.size(); ++i) {
        const QChar c = run[i];
        if ((c == u'.' || c == u'/' || c == u'\\') && run[i - 1].isLetterOrNumber() && run[i + 1].isLetterOrNumber())
            return true;
    }
    return false;
}

// Calls visit(start, length) for each word of `text` worth checking: letters
// with apostrophes inside them ("don't"), but no numbers or words holding
// digits, and nothing of an address.
template <class Visit>
void ForEachWord(QStringView text, Visit visit)
{
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype runStart = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        const QStringView run = text.mid(runStart, i - runStart);
        if (run.isEmpty() || IsAddressLike(run))
            continue;

        qsizetype start = -1;
        bool hasDigit = false;
        auto finishWord = [&](qsizetype end) {
            // Quotes around a word are not part of it.
            while (start < end && IsApostrophe(run[start].unicode()))
                ++start;
            while (end > start && IsApostrophe(run[end - 1].unicode()))
                --end;
            if (end > start && !hasDigit)
                visit(runStart + start, end - start);
            start = -1;
            hasDigit = false;
        };
        for (qsizetype j = 0; j < run.size();) {
            qsizetype units = 1;
            const char32_t c = CodePointAt(run, j, &units);
            if (IsWordCharacter(c)) {
                if (start < 0)
                    start = j;
                hasDigit = hasDigit || QChar::isDigit(c);
            } else if (start >= 0) {
                finishWord(j);
            }
            j += units;
        }
        if (start >= 0)
            finishWord(run.size());
    }
}

// ---- Marking ------------------------------------------------------------------------------------

const QString HighlighterName = QStringLiteral("wl-spelling");

class SpellingHighlighter : public QSyntaxHighlighter {
public:
    explicit SpellingHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
    {
        setObjectName(HighlighterName);
        m_misspelt.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        m_misspelt.setUnderlineColor(Qt::red);

        const DictionaryLoadRef load = SharedDictionary(false);
        if (auto ready = load->IfFinished()) {
            m_dictionary = *ready;
        } else {
            load->whenReady.push_back([self = QPointer<SpellingHighlighter>(this)](const DictionaryRef& dictionary) {
                if (!self)
                    return;
                self->m_dictionary = dictionary;
                if (dictionary)
                    self->quietRehighlight();
            });
        }
        // Done now, this also stands in for the pass the toolkit would run
        // later with the document's signals on.
        quietRehighlight();
    }

    void Clear()
    {
        m_dictionary.reset();
        quietRehighlight();
        const QSignalBlocker blocker(document());
        setDocument(nullptr);
    }

protected:
    void highlightBlock(const QString& text) override
    {
        if (!m_dictionary)
            return;
        ForEachWord(text, [&](qsizetype start, qsizetype length) {
            if (m_dictionary->IsMisspelt(QStringView(text).mid(start, length)))
                setFormat(static_cast<int>(start), static_cast<int>(length), m_misspelt);
        });
    }

private:
    // Marks change no text, so the document must not announce a change: its
    // text area would raise TextChange for nothing.
    void quietRehighlight()
    {
        if (!document())
            return;
        const QSignalBlocker blocker(document());
        rehighlight();
    }

    QTextCharFormat m_misspelt;
    DictionaryRef m_dictionary;
};

SpellingHighlighter* HighlighterOf(const QTextDocument* document)
{
    if (!document)
        return nullptr;
    for (QObject* child : document->children())
        if (child->objectName() == HighlighterName)
            if (auto* highlighter = dynamic_cast<SpellingHighlighter*>(child))
                return highlighter;
    return nullptr;
}

bool IsLanguageName(const std::string& name)
{
    return !name.empty() && std::isalpha(static_cast<unsigned char>(name[0]))
        && std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

} // namespace

void CheckSpelling(QTextDocument* document, bool check)
{
    if (!document)
        return;
    SpellingHighlighter* highlighter = HighlighterOf(document);
    if (check && !highlighter) {
        new SpellingHighlighter(document); // owned by the document
    } else if (!check && highlighter) {
        highlighter->Clear();
        delete highlighter;
    }
}

bool IsCheckingSpelling(const QTextDocument* document) { return HighlighterOf(document) != nullptr; }

std::vector<std::string> SpellingLanguages()
{
    std::vector<std::string> languages;
    // The first of these that is set names the locale, as for messages.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string name(value);
        name = name.substr(0, name.find_first_of(".@"));
        // Only a plain name: it becomes part of a file's path.
        if (IsLanguageName(name) && name != "C" && name != "POSIX") {
            languages.push_back(name);
            const auto underscore = name.find('_');
            if (underscore != std::string::npos)
                languages.push_back(name.substr(0, underscore));
        }
        break;
    }
    if (std::find(languages.begin(), languages.end(), "en_US") == languages.end())
        languages.push_back("en_US");
    return languages;
}

std::vector<std::string> SystemSpellingFolders()
{
    std::vector<std::string> folders;
    if (const char* dicpath = std::getenv("DICPATH"))
        for (const QString& folder : QString::fromLocal8Bit(dicpath).split(QLatin1Char(':'), Qt::SkipEmptyParts))
            folders.push_back(folder.toStdString());
    for (const char* folder : {"/usr/local/share/hunspell", "/usr/share/hunspell", "/usr/local/share/myspell",
                               "/usr/share/myspell", "/usr/share/myspell/dicts"})
        folders.emplace_back(folder);
    return folders;
}

void SearchSpellingFolders(std::vector<std::string> folders)
{
    // Documents waiting for the load asked for so far still get theirs.
    if (const DictionaryLoadRef load = Loading().current)
        BeginLoading(load);
    Loading().folders = std::move(folders);
    Loading().current.reset();
}

bool WaitForSpellingDictionary()
{
    const DictionaryLoadRef load = SharedDictionary(true);
    load->LoadUnlessBegun();
    {
        std::unique_lock lock(load->mutex);
        load->finished.wait(lock, [&] { return load->state == DictionaryLoad::State::Finished; });
    }
    load->Tell();
    return load->IfFinished().value_or(nullptr) != nullptr;
}

} // namespace wl
