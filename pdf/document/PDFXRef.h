// Cross-reference reading: the file header check, the newest section's
// position, classic tables, cross-reference streams and hybrid files along
// the Prev chain. The reader knows nothing about documents; it reports what
// it finds through three callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace huecheck {

// One admitted object.
struct TPDFXRefEntry {
  int32_t ObjNum = 0;
  int32_t GenNum = 0;
  int64_t ObjPos = 0;
  bool InUse = true;
  int32_t ObjStrNum = 0;
  int32_t ObjStrIndex = 0;
  bool Compact = false;
};

// The header check: "%PDF-" (or a PostScript header naming PDF-) in the
// first 1024 bytes with a version of digits and at most one point.
bool PDFCheckHeader(std::string_view Data, std::string& Version);

class TPDFXRefReader {
 public:
  // (object number, generation or index, kind 'n'/'f'/'c'/' ', position or object-stream number)
  using TXRefItemEvent = std::function<void(int32_t, int32_t, char, int64_t)>;
  using TXRefTrailerEvent = std::function<void(const std::string&)>;
  // A section at a position (> 0) is being read; the negated position when
  // what stands there turned out to be no section.
  using TXRefReadEvent = std::function<void(int64_t)>;

  // Most nested sections the reader follows through XRefStm entries.
  static constexpr int MaxNesting = 64;
  // Most sections one document may have.
  static constexpr size_t MaxSections = 100000;

  TPDFXRefReader(const char* Data, int64_t Length) : FData(Data, size_t(Length)), FMaxLength(Length) {}

  int64_t FindXRefPos() const;
  bool ReadXRef(int64_t Position);

  TXRefItemEvent FOnXRefItem;
  TXRefTrailerEvent FOnXRefTrailer;
  TXRefReadEvent FOnXRefRead;

  bool FHasXRefStream = false;
  bool FHybrid = false;
  int64_t FLastStartPos = -1;

 private:
  std::string_view Read(int64_t Pos, int64_t Count) const;
  enum TStep { stFail, stDone, stNext };
  bool ReadSection(int64_t Position, int Depth);
  TStep ReadTable(int64_t Q, int Depth, int64_t& Next);
  TStep ReadStream(int64_t S, int64_t& Next);

  std::string_view FData;
  int64_t FMaxLength;
  std::set<int64_t> FVisited;  // sections read so far: a revisit is a cycle
};

}  // namespace huecheck
