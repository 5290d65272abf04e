/*
 * Checks the syntax highlighter against fixed expectations: language_for_path maps file names to
 * language names, and tokenize splits a line into kinded tokens whose exact sequence each table
 * case pins down. Property tests then require, for random mixes of ASCII, multi-byte UTF-8 and
 * broken byte sequences in every language, that the token texts concatenate back to the line and
 * that no token is empty. The long-line tests bound where tokens may start and require single huge
 * strings and words to stay one token. PrintTo gives failure messages a readable form of each
 * token.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "diff/highlight.hpp"

namespace git_client {
namespace {

using T = TokenKind;

}  // namespace

// Defined directly in git_client, the namespace of Token, rather than in the unnamed namespace, so
// googletest finds it through argument-dependent lookup; it prints the kind as its integer value,
// then the text in brackets.
void PrintTo(const Token& token, std::ostream* out) {
  *out << static_cast<int>(token.kind) << ":[" << token.text << "]";
}

namespace {

// Equals the input line exactly when tokenizing neither lost nor added a byte.
std::string joined(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& token : tokens) out += token.text;
  return out;
}

TEST(LanguageForPath, ExtensionTable) {
  struct Case {
    std::string_view path;
    std::string_view language;
  };
  // Only the part after the last "." is looked up, case-sensitively: "archive.tar.gz" is judged by
  // "gz", "README.MD" and "main.RS" fall back to "text", an empty extension as in "trailing."
  // gives "text", and ".rs" with an empty stem still maps to "rust".
  const Case cases[] = {
      {"src/main.rs", "rust"},   {"Cargo.toml", "toml"},
      {"README.md", "markdown"}, {"notes.markdown", "markdown"},
      {"package.json", "json"},  {"app.js", "js"},
      {"app.ts", "js"},          {"view.jsx", "js"},
      {"view.tsx", "js"},        {"tool.py", "python"},
      {"main.c", "c"},           {"main.h", "c"},
      {"main.cpp", "c"},         {"main.hpp", "c"},
      {"main.cc", "c"},          {"run.sh", "shell"},
      {"run.bash", "shell"},     {"ci.yaml", "yaml"},
      {"ci.yml", "yaml"},        {"Makefile", "text"},
      {"README.MD", "text"},     {"archive.tar.gz", "text"},
      {"a.b/c", "text"},         {"", "text"},
      {"trailing.", "text"},     {".rs", "rust"},
      {"a/b.c/d.py", "python"},  {"main.RS", "text"},
      {"main.cxx", "text"},      {"rs", "rust"},  // a path without "." is compared whole
  };
  for (const Case& c : cases) EXPECT_EQ(language_for_path(c.path), c.language) << c.path;
}

struct TokenCase {
  std::string_view language;
  std::string line;
  std::vector<Token> tokens;
};

// Whole token vectors are compared, so a split in another place, a merged token or a wrong kind
// all fail; the message names the language and the line.
void expect_tokens(const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) {
    const std::vector<Token> tokens = tokenize(c.line, c.language);
    EXPECT_EQ(tokens, c.tokens) << c.language << " [" << c.line << "]";
  }
}

TEST(Tokenize, CommentsByLanguage) {
  // Which marker opens a comment depends on the language: "//" does in js, json, c and markdown
  // but is plain punctuation in python, shell and toml, while "#" does in rust, c, python, yaml
  // and text; either way the comment runs to the end of the line.
  expect_tokens({
      {"rust", "#[derive(Debug)]", {{"#[derive(Debug)]", T::Comment}}},
      {"c", "#include <stdio.h>", {{"#include <stdio.h>", T::Comment}}},
      {"c",
       "x / y",
       {{"x", T::Plain}, {" ", T::Plain}, {"/", T::Punctuation}, {" ", T::Plain}, {"y", T::Plain}}},
      {"js", "a//b", {{"a", T::Plain}, {"//b", T::Comment}}},
      {"python", "x//y", {{"x", T::Plain}, {"//", T::Punctuation}, {"y", T::Plain}}},
      {"python", "x # note", {{"x", T::Plain}, {" ", T::Plain}, {"# note", T::Comment}}},
      {"shell",
       "a // b",
       {{"a", T::Plain},
        {" ", T::Plain},
        {"//", T::Punctuation},
        {" ", T::Plain},
        {"b", T::Plain}}},
      {"yaml",
       "key: v # c",
       {{"key", T::Plain},
        {":", T::Punctuation},
        {" ", T::Plain},
        {"v", T::Plain},
        {" ", T::Plain},
        {"# c", T::Comment}}},
      {"toml",
       "a = 1 // no",
       {{"a", T::Plain},
        {" ", T::Plain},
        {"=", T::Punctuation},
        {" ", T::Plain},
        {"1", T::Number},
        {" ", T::Plain},
        {"//", T::Punctuation},
        {" ", T::Plain},
        {"no", T::Plain}}},
      {"markdown", "// x", {{"// x", T::Comment}}},
      {"json", "1,//x", {{"1", T::Number}, {",", T::Punctuation}, {"//x", T::Comment}}},
      {"text", "# heading", {{"# heading", T::Comment}}},
      // A run of punctuation stops where a comment starts.
      {"rust", "x+=#y", {{"x", T::Plain}, {"+=", T::Punctuation}, {"#y", T::Comment}}},
      {"c", "a);//c", {{"a", T::Plain}, {");", T::Punctuation}, {"//c", T::Comment}}},
      {"c", "/ /", {{"/", T::Punctuation}, {" ", T::Plain}, {"/", T::Punctuation}}},
      {"c", "a /", {{"a", T::Plain}, {" ", T::Plain}, {"/", T::Punctuation}}},
  });
}

TEST(Tokenize, Strings) {
  // Either quote opens a string and only the same quote closes it; a backslash escapes the next
  // character, a string left open runs to the end of the line, and comment markers inside a string
  // stay part of it.
  expect_tokens({
      {"text", R"("a\"b" c)", {{R"("a\"b")", T::String}, {" ", T::Plain}, {"c", T::Plain}}},
      {"text", "'unterminated", {{"'unterminated", T::String}}},
      {"text", R"("ends with \")", {{R"("ends with \")", T::String}}},
      {"text", R"("it's")", {{R"("it's")", T::String}}},
      {"text", "''x", {{"''", T::String}, {"x", T::Plain}}},
      {"text", R"('\'')", {{R"('\'')", T::String}}},
      {"rust",
       R"(a("b", 'c'))",
       {{"a", T::Plain},
        {"(", T::Punctuation},
        {R"("b")", T::String},
        {",", T::Punctuation},
        {" ", T::Plain},
        {"'c'", T::String},
        {")", T::Punctuation}}},
      {"js",
       R"("no // comment" // yes)",
       {{R"("no // comment")", T::String}, {" ", T::Plain}, {"// yes", T::Comment}}},
      {"text", "\"caf\xC3\xA9\"", {{"\"caf\xC3\xA9\"", T::String}}},
  });
}

TEST(Tokenize, Numbers) {
  // A number starts at an ASCII digit and takes following letters, digits, "_" and "." but no
  // sign, so "1.5e-3" splits at "-", "3u8.max" stays one Number, and a leading "-" is punctuation.
  expect_tokens({
      {"c", "0x1F", {{"0x1F", T::Number}}},
      {"c", "1.5e3", {{"1.5e3", T::Number}}},
      {"rust", "1_000", {{"1_000", T::Number}}},
      {"c", "-5", {{"-", T::Punctuation}, {"5", T::Number}}},
      {"c", "1.5e-3", {{"1.5e", T::Number}, {"-", T::Punctuation}, {"3", T::Number}}},
      {"rust", "3u8.max", {{"3u8.max", T::Number}}},
      {"c", "x1", {{"x1", T::Plain}}},
  });
}

TEST(Tokenize, WordsKeywordsAndTypes) {
  // After the keyword lookup, a word beginning with an uppercase scalar is a Type and any other
  // word is Plain; "_" and letters of any script may begin a word, and a numeral of another script
  // may continue one, as in "a٣", but not begin it.
  expect_tokens({
      {"rust",
       "fn main() {",
       {{"fn", T::Keyword},
        {" ", T::Plain},
        {"main", T::Plain},
        {"()", T::Punctuation},
        {" ", T::Plain},
        {"{", T::Punctuation}}},
      {"rust", "Self", {{"Self", T::Keyword}}},
      {"js", "Self", {{"Self", T::Type}}},
      {"python", "None", {{"None", T::Keyword}}},
      {"rust", "None", {{"None", T::Type}}},
      {"text", "let", {{"let", T::Keyword}}},
      {"text", "fn", {{"fn", T::Plain}}},
      {"rust", "function", {{"function", T::Plain}}},
      {"c", "HashMap", {{"HashMap", T::Type}}},
      {"c", "\xC3\x89t\xC3\xA9", {{"\xC3\x89t\xC3\xA9", T::Type}}},   // Été
      {"c", "\xC3\xA9t\xC3\xA9", {{"\xC3\xA9t\xC3\xA9", T::Plain}}},  // été
      {"c", "\xCE\xA3x", {{"\xCE\xA3x", T::Type}}},                   // Σx
      {"c",
       "\xC2\xAA"
       "b",
       {{"\xC2\xAA"
         "b",
         T::Plain}}},                                                               // ªb
      {"c", "\xE5\x8F\x98\xE9\x87\x8F", {{"\xE5\x8F\x98\xE9\x87\x8F", T::Plain}}},  // 变量
      {"c", "_Private", {{"_Private", T::Plain}}},
      {"c", "x_1y", {{"x_1y", T::Plain}}},
      {"c", "constant const", {{"constant", T::Plain}, {" ", T::Plain}, {"const", T::Keyword}}},
      {"c", "a\xD9\xA3", {{"a\xD9\xA3", T::Plain}}},  // a numeral of another script continues
  });
}

TEST(Tokenize, KeywordTables) {
  // rust uses its own table while js, python, c, text and yaml share the general one, which is why
  // "fn" is Plain outside rust and "function" Plain inside it.
  const std::string_view rust[] = {
      "fn",     "let",    "mut",    "pub",   "use",      "mod",   "struct", "enum",
      "impl",   "trait",  "for",    "while", "loop",     "if",    "else",   "match",
      "return", "self",   "Self",   "crate", "super",    "as",    "in",     "ref",
      "where",  "const",  "static", "move",  "async",    "await", "dyn",    "type",
      "unsafe", "extern", "true",   "false", "continue", "break", "default"};
  const std::string_view general[] = {
      "function", "var",    "const", "let",    "return", "if",    "else", "for",    "while",
      "class",    "import", "from",  "export", "def",    "elif",  "try",  "except", "True",
      "False",    "None",   "null",  "true",   "false",  "new",   "this", "public", "private",
      "static",   "void",   "int",   "string", "bool",   "double"};
  for (std::string_view word : rust) {
    EXPECT_EQ(tokenize(word, "rust"), (std::vector<Token>{{std::string(word), T::Keyword}}));
  }
  for (std::string_view word : general) {
    for (std::string_view language : {"js", "python", "c", "text", "yaml"}) {
      EXPECT_EQ(tokenize(word, language), (std::vector<Token>{{std::string(word), T::Keyword}}))
          << language;
    }
  }
  // Matches are exact and case-sensitive.
  EXPECT_EQ(tokenize("Fn", "rust")[0].kind, T::Type);
  // Words that miss a table only by case still become Types when they start uppercase, as "Fn"
  // above and "IF" here do.
  EXPECT_EQ(tokenize("IF", "c")[0].kind, T::Type);
  EXPECT_EQ(tokenize("impl", "c")[0].kind, T::Plain);
  EXPECT_EQ(tokenize("class", "rust")[0].kind, T::Plain);
  EXPECT_EQ(tokenize("functions", "js")[0].kind, T::Plain);
}

TEST(Tokenize, OtherCharactersFormPlainRuns) {
  // Characters that begin no word, number, string, comment or punctuation gather into Plain runs
  // together with adjacent spaces, as " `" shows; a numeral that cannot begin a word stands alone,
  // so "²²" gives two tokens, adjacent invalid bytes form one token, and a truncated sequence
  // never takes the quote after it.
  expect_tokens({
      {"shell",
       "$x `y` \\",
       {{"$", T::Plain}, {"x", T::Plain}, {" `", T::Plain}, {"y", T::Plain}, {"` \\", T::Plain}}},
      {"c", "\xD9\xA3x", {{"\xD9\xA3", T::Plain}, {"x", T::Plain}}},  // ٣ starts no word
      {"c", "\xC2\xB2\xC2\xB2", {{"\xC2\xB2", T::Plain}, {"\xC2\xB2", T::Plain}}},  // ²²
      {"c", "\xF0\x9F\x98\x80 ok", {{"\xF0\x9F\x98\x80 ", T::Plain}, {"ok", T::Plain}}},
      {"c", "  \t", {{"  \t", T::Plain}}},
      {"c",
       "a\xFF\xFE"
       "b",
       {{"a", T::Plain}, {"\xFF\xFE", T::Plain}, {"b", T::Plain}}},
      {"c", "\xC3", {{"\xC3", T::Plain}}},
      {"c", "x\xE2\x82", {{"x", T::Plain}, {"\xE2\x82", T::Plain}}},
      {"c",
       "\xE2\x82"
       "\"s\"",
       {{"\xE2\x82", T::Plain}, {"\"s\"", T::String}}},
  });
}

TEST(Tokenize, EmptyLineHasNoTokens) {
  EXPECT_TRUE(tokenize("", "rust").empty());
  EXPECT_TRUE(tokenize("", "text").empty());
}

TEST(Tokenize, TokensAlwaysRebuildTheLine) {
  const std::string_view languages[] = {"rust",   "toml", "markdown", "json", "js",
                                        "python", "c",    "shell",    "yaml", "text"};
  // Bytes chosen to hit every rule, multi-byte scalars and broken sequences alike.
  const std::string pieces[] = {"\"",   "'",
                                "\\",   "#",
                                "/",    "//",
                                "a",    "Z",
                                "_",    "0",
                                ".",    " ",
                                "\t",   "$",
                                "+",    "é",
                                "É",    "变",
                                "٣",    "😀",
                                "\xC3", "\xE2\x82",
                                "\xFF", "\x80",
                                "\r",   std::string(1, '\0')};
  // The fixed seed keeps the 5000 random lines the same on every run, so a failure can be
  // reproduced.
  std::mt19937 random(42);
  for (int round = 0; round < 5000; ++round) {
    std::string line;
    // Each line has 0 to 39 elements; about one in four is an arbitrary byte and the rest come
    // from the pieces above, so empty lines and lone continuation bytes occur too.
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      if (random() % 4 == 0) {
        line += static_cast<char>(random() % 256);
      } else {
        line += pieces[random() % std::size(pieces)];
      }
    }
    for (std::string_view language : languages) {
      const std::vector<Token> tokens = tokenize(line, language);
      // Assertions stop at the first lossy or empty token instead of reporting the same fault
      // thousands of times.
      ASSERT_EQ(joined(tokens), line) << language;
      for (const Token& token : tokens) ASSERT_FALSE(token.text.empty()) << language;
    }
  }
}

TEST(Tokenize, VeryLongLines) {
  std::string words;
  // 100,000 copies of the 11-byte "let x = 1; " make a 1,100,000-byte line.
  for (int i = 0; i < 100000; ++i) words += "let x = 1; ";
  const std::vector<Token> tokens = tokenize(words, "rust");
  EXPECT_EQ(joined(tokens), words);
  // Tokens start within the first kTokenizedBytes only; the rest is one Plain token.
  ASSERT_GE(tokens.size(), 2u);
  // The start of the last token must be at or past kTokenizedBytes, while the token before it must
  // start below that bound, so the tail begins at the first token boundary past it.
  const std::size_t last_start = words.size() - tokens.back().text.size();
  EXPECT_GE(last_start, kTokenizedBytes);
  EXPECT_LT(last_start - tokens[tokens.size() - 2].text.size(), kTokenizedBytes);
  EXPECT_EQ(tokens.back().kind, T::Plain);

  // Each of these 1 MiB lines must come back as a single token: the open string runs to the end,
  // the closing quote after 1<<20 backslashes still closes because the count is even, and a word
  // of one repeated letter never splits.
  const std::string open_string = "\"" + std::string(1 << 20, 'x');
  EXPECT_EQ(tokenize(open_string, "c"), (std::vector<Token>{{open_string, T::String}}));
  const std::string escapes = "'" + std::string(1 << 20, '\\') + "'";
  EXPECT_EQ(tokenize(escapes, "c"), (std::vector<Token>{{escapes, T::String}}));
  const std::string word(1 << 20, 'w');
  EXPECT_EQ(tokenize(word, "c"), (std::vector<Token>{{word, T::Plain}}));
}

}  // namespace
}  // namespace git_client
