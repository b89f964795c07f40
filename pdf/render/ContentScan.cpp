#include "pdf/render/ContentScan.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "pdf/render/PDFContentLexer.h"
#include "pdf/render/PDFRenderer.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/PDFParser.h"

namespace huecheck {

namespace {

constexpr size_t MaxContentBytes = TPDFRenderer::MaxContentBytes;

// Operands: numbers, names, strings, dictionaries, array brackets and the
// three keywords that are values. Everything else is an operator.
bool IsOperand(std::string_view Token) {
  const char C = Token[0];
  if ((C >= '0' && C <= '9') || C == '+' || C == '-' || C == '.' || C == '/' || C == '(' || C == '<' || C == '[' ||
      C == ']')
    return true;
  return Token == "true" || Token == "false" || Token == "null";
}

// Moves Lexer past an inline image that starts after BI: its dictionary up
// to ID, the data, and EI standing between white space (the interpreter's
// rule for where the data ends).
void SkipInlineImage(TPDFContentLexer& Lexer) {
  const std::string_view Text = Lexer.Text();
  for (;;) {
    const std::string_view Token = Lexer.Next();
    if (Token.empty()) return;
    if (Token == "ID") break;
  }
  size_t Start = Lexer.Offset();
  if (Start < Text.size()) ++Start;  // the single white-space byte after ID
  size_t DataEnd = 0;
  Lexer.SetOffset(TPDFContentLexer::InlineImageEnd(Text, Start, DataEnd));
}

}  // namespace

void TContentScan::ScanPage(TPDFDictionary* Page) {
  ++FCounts.Pages;
  FFormsRead.clear();
  if (!Page) return;
  auto* Resources = PDFCast<TPDFDictionary>(InheritedPageEntry(Page, "Resources"));
  TPDFObject* Contents = Page->Get("Contents");
  auto* Parts = PDFCast<TPDFArray>(Contents);
  if (Parts && Parts->GetCount() == 1) Contents = Parts->GetItemFollow(0);
  // A stream that cannot be decoded ends the page's content, as it ends
  // the interpreter's; running out of memory is no such failure.
  std::string Store;
  try {
    if (auto* One = PDFCast<TPDFStream>(Contents)) {
      ++FCounts.Streams;
      const std::string_view Content = One->DecodedView(Store);
      ScanContent(Content.substr(0, MaxContentBytes), Resources, 0);
    } else if (Parts) {
      // Several streams are one content, joined as the interpreter joins them.
      for (int I = 0; I < Parts->GetCount() && Store.size() < MaxContentBytes; ++I) {
        if (auto* Part = PDFCast<TPDFStream>(Parts->GetItemFollow(I))) {
          ++FCounts.Streams;
          const std::string Data = Part->GetDecodedStream();
          Store.append(Data, 0, std::min(Data.size(), MaxContentBytes - Store.size()));
          Store += ' ';
        }
      }
      ScanContent(Store, Resources, 0);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    ++FCounts.Failures;
  }
}

void TContentScan::ScanContent(std::string_view Content, TPDFDictionary* Resources, int Depth) {
  FCounts.Bytes += Content.size();
  TPDFContentLexer Lexer(Content);
  std::string_view LastOperand;
  for (;;) {
    const std::string_view Token = Lexer.Next();
    if (Token.empty()) break;
    if (IsOperand(Token)) {
      LastOperand = Token;
      continue;
    }
    ++FCounts.Operators;
    if (Token == "BI") {
      SkipInlineImage(Lexer);
    } else if (Token == "Do" && !LastOperand.empty() && LastOperand[0] == '/') {
      ScanForm(LastOperand, Resources, Depth);
    }
    LastOperand = {};
  }
}

void TContentScan::ScanForm(std::string_view NameToken, TPDFDictionary* Resources, int Depth) {
  if (!Resources || Depth >= MaxFormDepth) return;
  TPDFDictionary* All = Resources->GetDict("XObject");
  if (!All) return;
  auto* Form = PDFCast<TPDFStream>(All->Get(DecodeNameEscapes(NameToken.substr(1))));
  if (!Form || !Form->GetDict() || Form->GetDict()->GetName("Subtype") != "Form") return;
  if (!FFormsRead.insert(Form).second) return;
  ++FCounts.Streams;
  ++FCounts.Forms;
  TPDFDictionary* Own = Form->GetDict()->GetDict("Resources");
  std::string Store;
  std::string_view Content;
  try {
    Content = Form->DecodedView(Store);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A form that cannot be decoded draws nothing; the content goes on.
    ++FCounts.Failures;
    return;
  }
  ScanContent(Content.substr(0, MaxContentBytes), Own ? Own : Resources, Depth + 1);
}

}  // namespace huecheck
