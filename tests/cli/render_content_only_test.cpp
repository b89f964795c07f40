// huecheck-render --content-only: what it reads of the pages without drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/CheckerRun.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using namespace huecheck;

namespace {

struct TCounts {
  unsigned long long Pages = 0, Streams = 0, Forms = 0, Operators = 0, Bytes = 0, Failures = 0;
  double Seconds = -1;
};

bool ParseCounts(const std::string& Line, TCounts& C) {
  return std::sscanf(Line.c_str(), "pages %llu streams %llu forms %llu operators %llu bytes %llu failures %llu seconds %lf",
                     &C.Pages, &C.Streams, &C.Forms, &C.Operators, &C.Bytes, &C.Failures, &C.Seconds) == 7;
}

// Two pages, compressed, both drawing form 5, which draws itself again (read
// once a page). Page 1: q rg re f Q Do Do BI (8 operators; the inline
// image's data holds bytes that look like operators), the form: g re f Do
// (4). Page 2: Do BT Tf Tj TJ ET (6) and the form again (4). The checker
// reads each page's content wrapped in q ... Q: two operators more a page.
std::string TwoPagesWithAForm() {
  const std::string Form = test::Stream("0 g 0 0 1 1 re f /Fm Do",
                                        " /Type /XObject /Subtype /Form /BBox [0 0 1 1]"
                                        " /Resources << /XObject << /Fm 5 0 R >> >>");
  const std::string Resources = "<< /XObject << /Fm 5 0 R >> >>";
  return test::MakePdf({{"q 1 0 0 rg 0 0 9 9 re f Q /Fm Do /Fm Do BI /W 4 /H 1 /BPC 8 /CS /G ID f Q\x01 EI", Resources},
                        {"/Fm Do BT /F1 12 Tf (a) Tj [(a) -10 (b)] TJ ET", Resources}},
                       {{5, Form}}, true);
}

}  // namespace

TEST(RenderContentOnly, CountsPagesStreamsFormsAndOperators) {
  const std::string Bin = test::BuiltProgram("huecheck-render");
  if (!fs::exists(Bin)) GTEST_SKIP() << "huecheck-render not built";
  test::TTempDir Dir;
  const std::string Pdf = Dir.Write("forms.pdf", TwoPagesWithAForm());
  struct TCase {
    std::string PageArgument;  // empty for none
    unsigned long long Pages, Streams, Forms, Operators;
  };
  const TCase Cases[] = {
      {"", 2, 4, 2, 26},
      {"all", 2, 4, 2, 26},
      {"1", 1, 2, 1, 14},
      {"2", 1, 2, 1, 12},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE("PAGE " + Case.PageArgument);
    const test::TProgramRun Run =
        test::RunProgram(Bin + " --content-only " + Pdf + (Case.PageArgument.empty() ? "" : " " + Case.PageArgument) + " 2>&1");
    EXPECT_EQ(Run.Status, 0);
    ASSERT_EQ(Run.Lines.size(), 1u) << Run.Output;
    TCounts C;
    ASSERT_TRUE(ParseCounts(Run.Lines[0], C)) << Run.Output;
    EXPECT_EQ(C.Pages, Case.Pages);
    EXPECT_EQ(C.Streams, Case.Streams);
    EXPECT_EQ(C.Forms, Case.Forms);
    EXPECT_EQ(C.Operators, Case.Operators);
    EXPECT_GT(C.Bytes, 0u);
    EXPECT_EQ(C.Failures, 0u);
    EXPECT_GE(C.Seconds, 0.0);
  }
}

TEST(RenderContentOnly, RefusesWhatItCannotRead) {
  const std::string Bin = test::BuiltProgram("huecheck-render");
  if (!fs::exists(Bin)) GTEST_SKIP() << "huecheck-render not built";
  test::TTempDir Dir;
  const std::string Pdf = Dir.Write("one.pdf", test::MakePdf({{"0 0 1 1 re f"}}));
  const std::string Text = Dir.Write("text.pdf", "plain words");
  struct TCase {
    std::string Args;
    int Status;
    std::string Output;
  };
  const TCase Cases[] = {
      {Pdf + " 2", 1, "huecheck-render: page 2 is not in 1..1\n"},
      {Text, 1, "huecheck-render: cannot load " + Text + ": not a PDF file\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const test::TProgramRun Run = test::RunProgram(Bin + " --content-only " + Case.Args + " 2>&1");
    EXPECT_EQ(Run.Status, Case.Status);
    EXPECT_EQ(Run.Output, Case.Output);
  }
  // Without a file, or with DPI and OUT after it, the usage.
  for (const std::string& Args : {std::string(""), Pdf + " 1 36 out.png"}) {
    EXPECT_EQ(test::RunProgram(Bin + " --content-only " + Args + " 2>/dev/null").Status, 2);
  }
}
