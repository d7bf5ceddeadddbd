#pragma once
// Spell checking as the user types: misspelt words of a text document get a
// red wavy underline from the system's Hunspell dictionary. The underline is
// drawn over the text and never changes it.

#include <string>
#include <vector>

class QTextDocument;

namespace wl {

// Marks the misspelt words of `document` from now on, as it changes (true),
// or removes every mark (false). The dictionary is loaded once per process,
// on the worker pool, at the first call with true; words are marked as soon
// as it is ready. With no dictionary on the machine nothing is marked.
void CheckSpelling(QTextDocument* document, bool check);
bool IsCheckingSpelling(const QTextDocument* document);

// The dictionaries to try, best first: the user's language from LC_ALL,
// LC_MESSAGES or LANG ("de_AT", then "de", meaning any "de_*"), then "en_US".
std::vector<std::string> SpellingLanguages();

// Where dictionaries ("<language>.aff" and ".dic") are looked for, in order:
// the folders of DICPATH, then the system's.
std::vector<std::string> SystemSpellingFolders();

// Looks for dictionaries in `folders` from now on and forgets the loaded one;
// documents already checked keep theirs. For tests.
void SearchSpellingFolders(std::vector<std::string> folders);

// Loads the dictionary if that has not begun, and waits until it is ready;
// true when one was found. For tests and benchmarks.
bool WaitForSpellingDictionary();

} // namespace wl
