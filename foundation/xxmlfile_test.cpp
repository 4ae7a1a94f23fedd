/*
 * Runs the line-based XML reader and writer against real files in a temporary folder. Reading
 * checks write raw bytes, open the root and then pull the content in a fixed order: ReadTag,
 * ReadAttribute until it gives false, then a skip to the next line. Writing checks compare the
 * file's bytes or read them back. A writer sits in a block of its own, because its destructor
 * closes the file, which must be complete before it is read.
 */
#include "foundation/xxmlfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/xexception.h"
#include "testsupport/testfiles.h"
#include "testsupport/testraised.h"
#include "testsupport/testtempfolder.h"

namespace {

struct Attribute {
  std::string name;
  std::string value;
};

struct Element {
  std::string tag;
  std::vector<Attribute> attributes;
};

class XXmlFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.Ok()); }
  XPath At(const std::string& relative) const { return XPath(tmp_.Path(relative).c_str()); }

  // Reads every element after the root the way the run-state reader does.
  static std::vector<Element> ReadAll(XXmlFile& xml) {
    std::vector<Element> elements;
    XString tag;
    while (xml.ReadTag(tag)) {
      Element element{tag.Text(), {}};
      XString name;
      XString value;
      while (xml.ReadAttribute(name, value)) {
        // Taken with its length, so that a NUL inside a value would not go unnoticed.
        element.attributes.push_back(
            {std::string(name.Text(), name.Length()), std::string(value.Text(), value.Length())});
      }
      elements.push_back(element);
      // ReadAttribute just peeks at the '/' or '>' and leaves it unread; the rest of the line must
      // go before the next ReadTag.
      xml.File().SkipRestOfLine();
    }
    return elements;
  }

  // Reads on even when the root did not match, so opened, not the list, tells whether it did. The
  // same file is written again on each call.
  std::vector<Element> ReadContent(const std::string& content, const char* root, bool* opened) {
    WriteFile(tmp_.Path("SchoolConfig.xml"), content);
    XXmlFile xml;
    *opened = xml.OpenRoot(At("SchoolConfig.xml"), root);
    return ReadAll(xml);
  }

  TestTempFolder tmp_;
};

TEST_F(XXmlFileTest, OpenRootChecksTheFirstTag) {
  struct Case {
    const char* name;
    std::string content;
    const char* root;
    bool opened;
  };
  const Case kCases[] = {
      {"declaration then root", "<?xml version=\"1.0\"?>\r\n<SchoolConfig>\r\n", "SchoolConfig",
       true},
      {"root with attributes", "<SchoolConfig Version=\"2\">\n", "SchoolConfig", true},
      {"other root", "<Other>\r\n<SchoolConfig>\r\n", "SchoolConfig", false},
      {"root compared case-sensitively", "<schoolconfig>\r\n", "SchoolConfig", false},
      {"longer name", "<SchoolConfigs>\r\n", "SchoolConfig", false},
      {"empty file", "", "SchoolConfig", false},
      {"empty first line", "\r\n<SchoolConfig>\r\n", "SchoolConfig", false},
      {"empty root name opens anything", "no xml at all", "", true},
  };
  // The tag is compared as a whole: SchoolConfigs fails although it starts with the root name.
  // With an empty root name ReadRoot gives true before it reads, so even text without a tag opens.
  for (const Case& c : kCases) {
    // Starts as the wrong answer, so a result that is never set fails the check.
    bool opened = !c.opened;
    ReadContent(c.content, c.root, &opened);
    EXPECT_EQ(c.opened, opened) << c.name;
  }
}

// A reader leaves nothing behind: neither the file nor its folder.
TEST_F(XXmlFileTest, AMissingFileRaisesAndIsNotCreated) {
  XXmlFile xml;
  XException e = Raised([&] { xml.OpenRoot(At("Missing/SchoolConfig.xml"), "SchoolConfig"); });
  EXPECT_EQ("Could not open file ( 3 ): " + tmp_.Path("Missing/SchoolConfig.xml"), e.what());
  // The folder is missing as well, because opening for writing would create it and opening for
  // reading must not.
  EXPECT_FALSE(std::filesystem::exists(tmp_.Path("Missing")));
}

TEST_F(XXmlFileTest, ElementsAndAttributesAreReadLineByLine) {
  const char* kLineEnds[] = {"\r\n", "\n", "\r"};
  for (const char* end : kLineEnds) {
    // In "x>y" the quotes keep the > from ending the value. The text "rest/" has no = sign, so
    // ReadAttribute gives false there. The junk before Two is passed over in the search for the
    // next '<'. The closing root tag adds no element, which leaves 4.
    std::string content = std::string("<?xml version=\"1.0\"?>") + end + "<SchoolConfig>" + end +
                          "  <Name NameValue=\"a b/c\"/>" + end + "<Plain Value=unquoted rest/>" +
                          end + "junk before <Two A=\"1\" B=\"x>y\" />" + end + "<Bare>" + end +
                          "</SchoolConfig>" + end;
    bool opened = false;
    std::vector<Element> elements = ReadContent(content, "SchoolConfig", &opened);
    EXPECT_TRUE(opened);
    ASSERT_EQ(4u, elements.size()) << Show(end);
    EXPECT_EQ("Name", elements[0].tag);
    ASSERT_EQ(1u, elements[0].attributes.size());
    EXPECT_EQ("NameValue", elements[0].attributes[0].name);
    EXPECT_EQ("a b/c", elements[0].attributes[0].value);
    EXPECT_EQ("Plain", elements[1].tag);
    ASSERT_EQ(1u, elements[1].attributes.size()) << "the rest of the line is no attribute";
    EXPECT_EQ("unquoted", elements[1].attributes[0].value) << "an unquoted value ends at a blank";
    EXPECT_EQ("Two", elements[2].tag);
    ASSERT_EQ(2u, elements[2].attributes.size());
    EXPECT_EQ("B", elements[2].attributes[1].name);
    EXPECT_EQ("x>y", elements[2].attributes[1].value);
    EXPECT_EQ("Bare", elements[3].tag);
    EXPECT_TRUE(elements[3].attributes.empty());
  }
}

TEST_F(XXmlFileTest, ALineWithoutATagEndsTheReading) {
  struct Case {
    const char* name;
    std::string content;
    size_t elements;
  };
  const Case kCases[] = {
      {"text line", "<R>\r\n<A v=\"1\"/>\r\nno tag here\r\n<B v=\"2\"/>\r\n", 1},
      {"line of blanks", "<R>\r\n<A v=\"1\"/>\r\n   \r\n<B v=\"2\"/>\r\n", 1},
      // The skipper after a tag takes every line break, empty lines included.
      {"empty lines between tags", "<R>\r\n<A v=\"1\"/>\r\n\r\n\n<B v=\"2\"/>\r\n", 2},
      {"closing tags skipped", "<R>\r\n</A>\r\n<B v=\"2\"/>\r\n</R>\r\n", 1},
      {"no final line end", "<R>\r\n<A v=\"1\"/>", 1},
  };
  // A line of text or blanks makes ReadTag give false, which ends ReadAll although B follows: one
  // element, not two.
  for (const Case& c : kCases) {
    bool opened = false;
    EXPECT_EQ(c.elements, ReadContent(c.content, "R", &opened).size()) << c.name;
    EXPECT_TRUE(opened) << c.name;
  }
}

TEST_F(XXmlFileTest, WritesTheRunStateFileByteForByte) {
  {
    XXmlFile xml;
    xml.WriteStartTag(At("Out/State/SchoolConfig.xml"), "SchoolConfig");
    xml.WriteTagOpen("LastDSN");
    xml.WriteAttribute("LastDSNValue", "School Data");
    // WriteTagOpen and WriteAttribute leave the tag open; the caller closes it.
    xml.File().WriteString("/>");
    xml.File().WriteLineEnd();
    xml.WriteEndTag("SchoolConfig");
  }
  EXPECT_EQ(
      Show("<SchoolConfig>\r\n<LastDSN LastDSNValue=\"School Data\"/>\r\n</SchoolConfig>\r\n"),
      Show(ReadFile(tmp_.Path("Out/State/SchoolConfig.xml"))));

  XXmlFile xml;
  ASSERT_TRUE(xml.OpenRoot(At("Out/State/SchoolConfig.xml"), "SchoolConfig"));
  std::vector<Element> elements = ReadAll(xml);
  ASSERT_EQ(1u, elements.size());
  EXPECT_EQ("LastDSN", elements[0].tag);
  ASSERT_EQ(1u, elements[0].attributes.size());
  EXPECT_EQ("School Data", elements[0].attributes[0].value);
}

TEST_F(XXmlFileTest, WriteAttributeEscapesWhatTheReaderWouldMisread) {
  struct Case {
    const char* name;
    const char* value;
    const char* written;
  };
  // The writer puts its own quotes around the value, so a quote inside must become &quot;. CR and
  // LF become &#13; and &#10;, because a raw break would split the tag over two lines. Tab and
  // 0xE9 pass unchanged, and the name is escaped like the value.
  const Case kCases[] = {
      {"N", "plain a/b c\t\xE9", " N=\"plain a/b c\t\xE9\""},
      {"N", "say \"hi\"", " N=\"say &quot;hi&quot;\""},
      {"N", "<x> & y", " N=\"&lt;x&gt; &amp; y\""},
      {"N", "l1\r\nl2", " N=\"l1&#13;&#10;l2\""},
      {"a&\"b", "", " a&amp;&quot;b=\"\""},
  };
  for (const Case& c : kCases) {
    {
      XXmlFile xml;
      xml.WriteStartTag(At("esc.xml"), "R");
      xml.WriteAttribute(c.name, c.value);
    }
    EXPECT_EQ(Show(std::string("<R>\r\n") + c.written), Show(ReadFile(tmp_.Path("esc.xml"))));
  }
}

TEST_F(XXmlFileTest, AwkwardValuesSurviveARoundTrip) {
  // The "&#65;" in the Amp value is text, not a reference: it is written as &amp;#65; and resolved
  // once, so it comes back as &#65; and not as A. The bytes 0x07, 0x1B and 0xFF travel as &#7;,
  // &#27; and &#255;.
  const std::vector<Attribute> kAttributes = {
      {"Empty", ""},
      {"Quotes", "say \"hi\" \"\""},
      {"Angles", "<tag> a>b<c"},
      {"Slash", "a/b />"},
      {"Amp", "x & y &amp; &#65; &"},
      {"Breaks", "line1\r\nline2\rline3\nend"},
      {"Blanks", "  lead and trail  "},
      {"Tab", "tab\there"},
      {"Latin", "caf\xE9 na\xEFve"},
      {"Controls", "bell\x07 esc\x1B y\xFF"},
      {"Odd<&>\"name", "v"},
  };
  {
    XXmlFile xml;
    xml.WriteStartTag(At("round.xml"), "SchoolConfig");
    for (const Attribute& a : kAttributes) {
      xml.WriteTagOpen("E");
      xml.WriteAttribute(a.name.c_str(), a.value.c_str());
      // A second attribute behind the awkward one shows whether reading resumed at the right
      // place, for instance after the " />" inside the Slash value.
      xml.WriteAttribute("After", "ok");
      xml.File().WriteString("/>");
      xml.File().WriteLineEnd();
    }
    xml.WriteEndTag("SchoolConfig");
  }
  XXmlFile xml;
  ASSERT_TRUE(xml.OpenRoot(At("round.xml"), "SchoolConfig"));
  std::vector<Element> elements = ReadAll(xml);
  ASSERT_EQ(kAttributes.size(), elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    ASSERT_EQ(2u, elements[i].attributes.size()) << kAttributes[i].name;
    EXPECT_EQ(Show(kAttributes[i].name), Show(elements[i].attributes[0].name));
    EXPECT_EQ(Show(kAttributes[i].value), Show(elements[i].attributes[0].value));
    EXPECT_EQ("ok", elements[i].attributes[1].value) << kAttributes[i].name;
  }
}

TEST_F(XXmlFileTest, ReadAttributeResolvesReferencesAndKeepsTheRest) {
  struct Case {
    const char* written;
    std::string read;
  };
  // Resolution is a single pass: in &amp;lt; the first five characters give & and the lt; after
  // them is copied, so the result is &lt; and not the bracket. Leading zeros add nothing to the
  // value, so the long form of 65 is still A. A name in upper case, a missing ';' or a bad digit
  // leaves the text as it stands.
  const Case kCases[] = {
      {"no references at all", "no references at all"},
      {"&amp;&quot;&lt;&gt;", "&\"<>"},
      {"&#65;&#x41;&#X61;&#065;&#0000000000000000000065;", "AAaAA"},
      {"&#233;&#xe9;&#9;&#13;&#10;", "\xE9\xE9\t\r\n"},
      {"&#255;", "\xFF"},
      // Characters that Windows-1252 holds above 0x7F under other codes.
      {"&#x20ac;&#8364;&#X20AC;", "\x80\x80\x80"},
      {"&#x201A;&#x2122;&#x178;&#x17e;&#x2c6;", "\x82\x99\x9F\x9E\x88"},
      // The bytes the code page leaves undefined come back as they went.
      {"&#x81;&#x8d;&#x8F;&#x90;&#x9D;", "\x81\x8D\x8F\x90\x9D"},
      {"&amp;lt;", "&lt;"},
      {"&unknown; &apos; &AMP;", "&unknown; &apos; &AMP;"},
      {"&amp &#65 &# &#; &#x; &#12a; a&b &", "&amp &#65 &# &#; &#x; &#12a; a&b &"},
  };
  for (const Case& c : kCases) {
    WriteFile(tmp_.Path("ref.xml"), std::string("<R>\r\n<E V=\"") + c.written + "\"/>\r\n</R>\r\n");
    XXmlFile xml;
    ASSERT_TRUE(xml.OpenRoot(At("ref.xml"), "R"));
    XString tag;
    XString name;
    XString value;
    ASSERT_TRUE(xml.ReadTag(tag));
    ASSERT_TRUE(xml.ReadAttribute(name, value)) << c.written;
    EXPECT_EQ(Show(c.read), Show(std::string(value.Text(), value.Length()))) << c.written;
  }
}

// A reference to NUL is refused as well: the value would end there for every
// reader, and "/srv/g&#0;.other" would name the folder /srv/g.
TEST_F(XXmlFileTest, ReadAttributeRefusesACharacterWithoutAWindows1252CodeAndNul) {
  struct Case {
    const char* written;
    const char* shown;  // the reference as the message gives it
    bool nul;
  };
  // A reference of up to 24 characters is shown whole, a longer one as its first 24, here &# and
  // 22 digits, and "...". The run of nines is held at 0x110000 while its digits are read, so it
  // cannot overflow and is refused like &#x110000;.
  const Case kCases[] = {
      {"&#256;", "&#256;", false},
      {"a &#x100; b", "&#x100;", false},
      {"&#x65E5;", "&#x65E5;", false},
      // U+0080 is a control character; 0x80 is the euro sign's byte.
      {"&#128;", "&#128;", false},
      {"&#xD800;", "&#xD800;", false},
      {"&#x1F600;", "&#x1F600;", false},
      {"&#x110000;", "&#x110000;", false},
      {"&#99999999999999999999999999999999;", "&#9999999999999999999999...", false},
      {"&#0;", "&#0;", true},
      {"/srv/g&#0;.other", "&#0;", true},
      {"&#x0;&#65;", "&#x0;", true},
      {"&#X00;", "&#X00;", true},
      {"&#000;", "&#000;", true},
      {"&#00000000000000000000000000000000;", "&#0000000000000000000000...", true},
  };
  for (const Case& c : kCases) {
    WriteFile(tmp_.Path("ref.xml"), std::string("<R>\r\n<E V=\"") + c.written + "\"/>\r\n</R>\r\n");
    XXmlFile xml;
    ASSERT_TRUE(xml.OpenRoot(At("ref.xml"), "R"));
    XString tag;
    ASSERT_TRUE(xml.ReadTag(tag));
    XString name;
    XString value;
    // The error comes when the attribute is read; reading its tag still succeeds.
    XException e = Raised([&] { xml.ReadAttribute(name, value); });
    // The null check comes before the code page lookup, so a reference with the value 0, decimal
    // or hexadecimal and with any number of zeros, gets its own message.
    EXPECT_EQ(std::string("Character reference ") + c.shown +
                  (c.nul ? " names the null character, which no value can hold: "
                         : " names a character without a Windows-1252 code: ") +
                  tmp_.Path("ref.xml"),
              e.what())
        << c.written;
  }
}

}  // namespace
