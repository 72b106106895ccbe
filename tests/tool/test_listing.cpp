// test_listing.cpp - --list-transformations WORDS and --list-crs WORDS on
// the word sets of the table every host's listing test shares
// (tests/data/listing-cases.csv): the rows listed are those of the
// library's tables whose fields hold every word, as this test finds them
// (ASCII letters lowered, each word a substring of one field).
#include <gtest/gtest.h>
#include <tessaloc_array.h>
#include <tessaloc_crs.h>

#include <string>
#include <vector>

#include "epsg_table.hpp"
#include "tool_runner.hpp"

namespace {

using namespace tool_test;

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The words of a case: '|' between them, an empty one kept.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  if (text.empty()) return words;
  std::size_t from = 0;
  for (std::size_t bar; (bar = text.find('|', from)) != std::string::npos;
       from = bar + 1) {
    words.push_back(text.substr(from, bar - from));
  }
  words.push_back(text.substr(from));
  return words;
}

bool holds_every(const std::vector<std::string>& words,
                 const std::vector<const char*>& fields) {
  for (const std::string& w : words) {
    bool found = false;
    for (const char* f : fields) {
      found = found || lower(f).find(lower(w)) != std::string::npos;
    }
    if (!found) return false;
  }
  return true;
}

TEST(ToolListing, SharedCasesListTheRowsHoldingEveryWord) {
  const tessaloc_test::CsvTable cases =
      tessaloc_test::read_csv(TESSALOC_LISTING_CASES);
  ASSERT_GE(cases.rows.size(), 10u);
  for (std::size_t i = 0; i < cases.rows.size(); ++i) {
    const std::string& name = cases.at(i, "case");
    const bool crs = cases.at(i, "listing") == "crs";
    ASSERT_TRUE(crs || cases.at(i, "listing") == "transformations") << name;
    const std::vector<std::string> words = words_of(cases.at(i, "words"));
    std::vector<std::string> expected;
    if (crs) {
      for (std::size_t k = 0; k < tessaloc_crs_count(); ++k) {
        const tessaloc_crs_info* c = tessaloc_crs_at(k);
        if (holds_every(words, {c->name, c->datum_name, c->area_name}))
          expected.push_back(std::to_string(c->code));
      }
    } else {
      for (const tessaloc_epsg_transformation* r :
           tessaloc_test::supported_epsg_rows()) {
        if (holds_every(words, {r->name, r->area_name}))
          expected.push_back(std::to_string(r->code));
      }
    }
    std::vector<std::string> args = {crs ? "--list-crs"
                                         : "--list-transformations"};
    args.insert(args.end(), words.begin(), words.end());
    const Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    std::vector<std::string> listed;
    for (const std::string& line : split(r.out, '\n')) {
      if (!line.empty()) listed.push_back(line.substr(0, line.find(',')));
    }
    ASSERT_FALSE(listed.empty()) << name;
    EXPECT_EQ(listed.front(), "code") << name;
    listed.erase(listed.begin());
    EXPECT_EQ(listed, expected) << name;
  }
}

}  // namespace
