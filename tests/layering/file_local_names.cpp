// Fails when two .cpp files of one folder give a file-local (anonymous-namespace) name to two
// things. The files of a folder compile together in batches, where one file's `rule(...)` is seen
// by the next: two of them either stop the build or, worse, a call picks the other file's overload.
//   file_local_names FOLDER...    (each searched with its subfolders; files compared per folder)

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cstdio>

namespace {

// The text with comments and literals blanked out, line breaks kept.
QString codeOnly(const QString& text) {
    // One scan from left to right: each branch recognises what starts at i, writes its replacement
    // and moves i past it. A string is consumed whole, so a // inside it is not taken for a
    // comment, nor a quote inside a comment for a string.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    // The bound on n matters for a literal ending in a backslash at the end of the text, where the
    // two-character step passes the end.
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k)
            out += text[k] == '\n' ? QChar('\n') : QChar(' ');
    };
    while (i < n) {
        const QChar c = text[i];
        if (text.mid(i, 2) == "//") {
            qsizetype end = text.indexOf('\n', i);
            end = end < 0 ? n : end;
            blank(i, end);
            i = end;
        } else if (text.mid(i, 2) == "/*") {
            // A comment that is never closed blanks the rest of the text.
            qsizetype end = text.indexOf("*/", i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == 'R' && text.mid(i + 1, 1) == "\"" &&
                   (i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == '_'))) {
            // A raw string ends only at its own delimiter: for R"json(a)json" the closing text is
            // )json". The condition above skips an R that is the end of a longer name.
            const qsizetype open = text.indexOf('(', i);
            const QString close = ")" + text.mid(i + 2, open - i - 2) + "\"";
            qsizetype end = text.indexOf(close, open);
            end = end < 0 ? n : end + close.size();
            out += "\"\"";
            blank(i + 2, end);
            i = end;
        } else if (c == '"' || c == '\'') {
            // A backslash skips two characters, so an escaped quote does not end the literal.
            qsizetype k = i + 1;
            while (k < n && text[k] != c && text[k] != '\n')
                k += text[k] == '\\' ? 2 : 1;
            // The quotes stay while the content becomes spaces, so braces and semicolons in a
            // literal cannot be read as structure.
            out += c;
            blank(i + 1, k);
            out += c;
            i = k + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// What a statement or block head at file-local level declares, if anything.
QString declaredName(const QString& head, bool block) {
    // The ban on parentheses after the name keeps a function with a struct parameter from being
    // read as a type.
    static const QRegularExpression type(
        QStringLiteral(R"((?:^|\s)(?:struct|class|enum(?:\s+class)?|union)\s+([A-Za-z_]\w*)[^()]*$)"));
    static const QRegularExpression alias(
        QStringLiteral(R"(^(?:template\s*<.*>\s*)?using\s+([A-Za-z_]\w*)\s*=)"));
    // Takes the identifier before a parameter list that ends the head, so `QJsonObject rule(const
    // char* type, const QString& value)` gives `rule`. The list may hold one further level of
    // parentheses.
    static const QRegularExpression function(QStringLiteral(
        R"(([A-Za-z_]\w*)\s*\((?:[^()]|\([^()]*\))*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->[^{;]*)?$)"));
    // Takes the last identifier before the value, brace or end: `constexpr int kRowHeight = 32`
    // gives `kRowHeight`.
    static const QRegularExpression variable(
        QStringLiteral(R"(^[^=(]*?\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*(?:=|\{|$))"));
    // Words that the function and variable patterns would otherwise report as names.
    static const QSet<QString> keywords{
        "if",       "for",    "while",   "switch", "return", "operator", "Q_DECLARE_METATYPE",
        "Q_OBJECT", "Q_ENUM", "Q_GADGET"};
    // Folds a head spread over several lines into one line with single spaces, which the prefix
    // tests and patterns count on.
    const QString h = head.simplified();
    if (h.isEmpty() || h.startsWith("namespace") || h.startsWith('#') || h.startsWith("using namespace") ||
        (h.startsWith("using ") && !h.contains('=')) ||
        (h.startsWith("template <") && !block && !h.contains('(')))
        return {};
    if (auto m = type.match(h); m.hasMatch())
        return m.captured(1);
    if (auto m = alias.match(h); m.hasMatch())
        return m.captured(1);
    // In a statement, cutting at '=' keeps `int x = f(1)` from being read as a function f. A block
    // head is matched whole, because a default argument such as `port = "80"` would otherwise cut
    // off the closing parenthesis.
    const QString beforeValue = h.section('=', 0, 0);
    if (beforeValue.contains('(')) {
        if (auto m = function.match(block ? h : beforeValue);
            m.hasMatch() && !keywords.contains(m.captured(1)))
            return m.captured(1);
        return {};
    }
    // A block without parentheses declares a variable only if its brace follows '=', as in a
    // braced initialiser.
    if (!block || h.endsWith('='))
        if (auto m = variable.match(h); m.hasMatch() && !keywords.contains(m.captured(1)))
            return m.captured(1);
    return {};
}

// Walks the blanked code once with a stack of open braces. The result is a set, so overloads and
// repeated declarations within one file count once. A file that cannot be opened gives no names.
QSet<QString> fileLocalNames(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString code = codeOnly(QString::fromUtf8(file.readAll()));
    // Other covers function bodies, types and initialisers. Names inside them are ignored, so the
    // member `rows` of a file-local struct is not reported.
    enum Kind { Named, Anonymous, Other };
    QList<Kind> open;
    QSet<QString> names;
    qsizetype headStart = 0;
    // The head of a statement or block runs from the last ';', '{' or '}' at this level.
    auto fileLocal = [&] { return open.contains(Anonymous) && !open.contains(Other); };
    // Inside parentheses, a semicolon does not end a statement and a brace does not open a
    // declaration.
    int parens = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // Directives are skipped whole, because the braces in a macro body need not balance and
        // would upset the stack.
        if (c == '#' && (i == 0 || code[i - 1] == '\n')) {
            // A preprocessor line, continuation lines included.
            while (i < code.size() && (code[i] != '\n' || code[i - 1] == '\\'))
                ++i;
            headStart = i;
            continue;
        }
        if (c == '(') {
            ++parens;
        } else if (c == ')') {
            --parens;
        } else if (c == '{') {
            // Every opening brace pushes an entry, even one that declares nothing, so that each
            // closing brace removes its own.
            const QString head = code.mid(headStart, i - headStart).simplified();
            Kind kind = Other;
            static const QRegularExpression anonymous(QStringLiteral(R"(^(?:inline\s+)?namespace\s*$)"));
            if (anonymous.match(head).hasMatch())
                kind = Anonymous;
            else if (head.startsWith("namespace ") || head.startsWith("extern \"\""))
                kind = Named;
            else if (fileLocal() && parens == 0)
                if (const QString name = declaredName(head, true); !name.isEmpty())
                    names.insert(name);
            open.append(kind);
            headStart = i + 1;
        } else if (c == '}') {
            if (!open.isEmpty())
                open.removeLast();
            headStart = i + 1;
        } else if (c == ';' && parens == 0) {
            // After the `}` of a struct the remaining head is empty, so the final semicolon adds
            // nothing.
            if (fileLocal())
                if (const QString name = declaredName(code.mid(headStart, i - headStart), false);
                    !name.isEmpty())
                    names.insert(name);
            headStart = i + 1;
        }
    }
    return names;
}

} // namespace

// Exits with 1 if a name repeats, otherwise 0. The map is rebuilt for each argument, so files
// under different arguments are not compared with each other.
int main(int argc, char** argv) {
    QStringList faults;
    for (int a = 1; a < argc; ++a) {
        // folder -> name -> files
        QMap<QString, QMap<QString, QStringList>> seen;
        QDirIterator it(QString::fromLocal8Bit(argv[a]), {"*.cpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            // Each file adds itself at most once per name, so a list longer than one means
            // different files. The key is the file's own directory: in planted_names, `rule` and
            // `kRowHeight` repeat within cards, while the `rule` in pages does not count against
            // them.
            for (const QString& name : fileLocalNames(path))
                seen[info.path()][name].append(info.fileName());
        }
        for (auto folder = seen.cbegin(); folder != seen.cend(); ++folder)
            for (auto name = folder->cbegin(); name != folder->cend(); ++name)
                if (name->size() > 1) {
                    QStringList files = *name;
                    // QDirIterator promises no order, so sorting keeps the message the same from
                    // run to run.
                    files.sort();
                    faults << QStringLiteral("%1: '%2' is file-local in %3")
                                  .arg(folder.key(), name.key(), files.join(", "));
                }
    }
    for (const QString& fault : faults)
        std::fprintf(stderr, "%s\n", qPrintable(fault));
    if (!faults.isEmpty())
        std::fprintf(stderr, "%lld file-local names repeat within a folder: give each a name of its own\n",
                     static_cast<long long>(faults.size()));
    return faults.isEmpty() ? 0 : 1;
}
