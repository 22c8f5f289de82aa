// The golden files of tests/goldens/: what a whole trace must give, kept in
// one place per fact, so that an intended change of behaviour is one run of
// scripts/goldens (which sets SWINGREF_UPDATE_GOLDENS and runs the tests
// labelled `goldens`, one at a time) and a review of `git diff tests/goldens`.
// Without that variable a test compares with its golden; with it, the test
// writes what it got instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace swingref::testing {

inline std::filesystem::path goldenFile(const std::string& name) {
  return std::filesystem::path(SWINGREF_SOURCE_DIR) / "tests" / "goldens" / name;
}

inline bool updatingGoldens() {
  const char* update = std::getenv("SWINGREF_UPDATE_GOLDENS");
  return update != nullptr && *update != '\0';
}

inline std::string readGolden(const std::string& name) {
  std::ifstream in(goldenFile(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the golden whole: a test killed while writing leaves the old one.
inline void writeGolden(const std::string& name, const std::string& text) {
  const std::filesystem::path file = goldenFile(name);
  std::filesystem::path partial = file;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    ASSERT_TRUE(out) << "cannot write " << partial;
  }
  std::filesystem::rename(partial, file);
}

// The lines of two texts, the first that differs with its number (a timeline's
// shows its step and axis).
inline void expectSameLines(const std::string& got, const std::string& want,
                            const std::string& what) {
  std::istringstream gotLines(got), wantLines(want);
  std::string gotLine, wantLine;
  for (int line = 1;; ++line) {
    const bool more = static_cast<bool>(std::getline(gotLines, gotLine));
    const bool wanted = static_cast<bool>(std::getline(wantLines, wantLine));
    if (!more && !wanted) break;
    ASSERT_EQ(more ? gotLine : "(end)", wanted ? wantLine : "(end)") << what << ", line " << line;
  }
}

// Checks a text against its golden file, or records it.
inline void expectGoldenText(const std::string& name, const std::string& got) {
  if (updatingGoldens())
    writeGolden(name, got);
  else
    expectSameLines(got, readGolden(name), "tests/goldens/" + name);
}

// The digests of whole traces, in digests.txt: a `key: value` line each,
// below a comment block that an update keeps.
inline constexpr const char* kDigestsGolden = "digests.txt";

inline std::optional<std::string> goldenDigest(const std::string& key) {
  std::istringstream lines(readGolden(kDigestsGolden));
  const std::string prefix = key + ": ";
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  return std::nullopt;
}

// The keys of digests.txt that start with `kind` and a blank ("csv", "trace"),
// without it: a test that makes every digest of its kind compares them with
// what it made, so that a line for a renamed or removed case does not linger.
inline std::set<std::string> goldenDigestKeys(const std::string& kind) {
  std::istringstream lines(readGolden(kDigestsGolden));
  std::set<std::string> keys;
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (line.starts_with(kind + " ") && colon != std::string::npos)
      keys.insert(line.substr(kind.size() + 1, colon - kind.size() - 1));
  }
  return keys;
}

// Fails on a digest line of the kind that no case made: scripts/goldens adds
// and rewrites lines but deletes none, so such a line is deleted by hand.
inline void expectNoStaleDigests(const std::string& kind, const std::set<std::string>& made) {
  for (const std::string& key : goldenDigestKeys(kind))
    EXPECT_TRUE(made.contains(key)) << "tests/goldens/" << kDigestsGolden << " has a line for "
                                    << kind << " " << key << ", which no case makes any more";
}

// Sets the value of key (a new key goes last) and rewrites the file.
inline void updateGoldenDigest(const std::string& key, const std::string& value) {
  std::istringstream lines(readGolden(kDigestsGolden));
  const std::string entry = key + ": " + value;
  std::string text;
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key + ": ")) {
      line = entry;
      found = true;
    }
    text += line + "\n";
  }
  if (!found) text += entry + "\n";
  writeGolden(kDigestsGolden, text);
}

// Checks a trace's digest against its golden line, or records it.
inline void expectGoldenDigest(const std::string& key, const std::string& value) {
  if (updatingGoldens()) {
    updateGoldenDigest(key, value);
    return;
  }
  const std::optional<std::string> golden = goldenDigest(key);
  ASSERT_TRUE(golden) << "tests/goldens/" << kDigestsGolden << " has no line for " << key
                      << " (scripts/goldens writes it)";
  EXPECT_EQ(value, *golden) << key << ", against tests/goldens/" << kDigestsGolden;
}

// A 64-bit digest as the golden files write it.
inline std::string hexDigest(uint64_t digest) {
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(digest));
  return text;
}

}  // namespace swingref::testing
