#include "pdf/fonts/SystemFonts.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "pdf/fonts/PDFEncodings.h"

namespace huecheck {

namespace {

struct TInstalledFont {
  std::string Family;
  std::string File;
  int Index = 0;
  int Weight = FC_WEIGHT_REGULAR;
  int Slant = FC_SLANT_ROMAN;
  int Width = FC_WIDTH_NORMAL;
  bool Type1 = false;  // a .pfb/.t1 file; the OpenType twin is preferred
};

// An installed font file mapped into memory: only the pages FreeType reads
// are loaded (a CJK face is megabytes, of which a page uses a few tables
// and glyphs), straight from the page cache.
class TMappedFile {
 public:
  static std::shared_ptr<const TMappedFile> Open(const std::string& File) {
    const int Fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return nullptr;
    struct stat St;
    void* P = MAP_FAILED;
    if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && St.st_size > 0)
      P = ::mmap(nullptr, size_t(St.st_size), PROT_READ, MAP_PRIVATE, Fd, 0);
    ::close(Fd);
    if (P == MAP_FAILED) return nullptr;
    return std::shared_ptr<const TMappedFile>(new TMappedFile(P, size_t(St.st_size)));
  }
  ~TMappedFile() { ::munmap(FData, FSize); }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  std::string_view Bytes() const { return {static_cast<const char*>(FData), FSize}; }

 private:
  TMappedFile(void* Data, size_t Size) : FData(Data), FSize(Size) {}
  void* FData;
  size_t FSize;
};

bool EndsWith(std::string_view S, std::string_view Suffix) {
  return S.size() >= Suffix.size() && S.compare(S.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}

void ReplaceAll(std::string& S, std::string_view From, std::string_view To) {
  if (From.empty()) return;
  for (size_t At = S.find(From); At != std::string::npos; At = S.find(From, At + To.size())) S.replace(At, From.size(), To);
}

std::string WithoutSpacesAndHyphens(std::string_view S) {
  std::string Out;
  for (char C : S)
    if (C != ' ' && C != '-') Out += C;
  return Out;
}

// The process-wide state: fontconfig's list, the FreeType library of the
// installed faces and the faces opened so far.
class TSystemFonts {
 public:
  static TSystemFonts& Instance() {
    // Never destroyed: faces may be in use by other threads at exit.
    static TSystemFonts* The = new TSystemFonts();
    return *The;
  }

  const std::vector<TInstalledFont>& Fonts() {
    std::call_once(FListed, [this] { List(); });
    return FFonts;
  }
  const std::vector<std::string>& Families() {
    Fonts();
    return FFamilies;
  }

  std::shared_ptr<TFreeTypeFace> Open(const std::string& File, int Index) {
    const auto Key = std::make_pair(File, Index);
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      if (auto It = FFaces.find(Key); It != FFaces.end()) return It->second;
    }
    // The file is mapped without the lock, so other threads go on with the
    // faces they have; two threads opening the same face at once both map
    // it. Faces are made under the lock, as the shared FreeType library
    // requires.
    auto Data = TMappedFile::Open(File);
    std::lock_guard<std::mutex> Lock(FMutex);
    if (auto It = FFaces.find(Key); It != FFaces.end()) return It->second;
    std::shared_ptr<TFreeTypeFace> Face =
        Data ? TFreeTypeFace::Open(FLibrary.Get(), Data->Bytes(), Data, Index) : nullptr;
    FFaces.emplace(Key, Face);  // a failure is remembered too
    return Face;
  }

  // The families whose faces cover Language, sorted; listed on first use.
  const std::vector<std::string>& LanguageFamilies(const std::string& Language) {
    std::lock_guard<std::mutex> Lock(FMutex);
    auto It = FLanguageFamilies.find(Language);
    if (It != FLanguageFamilies.end()) return It->second;
    std::vector<std::string>& Out = FLanguageFamilies[Language];
    FcPattern* P = FcPatternCreate();
    FcLangSet* Langs = FcLangSetCreate();
    FcObjectSet* OS = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    if (P && Langs && OS && FConfig && FcLangSetAdd(Langs, reinterpret_cast<const FcChar8*>(Language.c_str())) &&
        FcPatternAddLangSet(P, FC_LANG, Langs) && FcPatternAddBool(P, FC_SCALABLE, FcTrue)) {
      if (FcFontSet* Set = FcFontList(FConfig, P, OS)) {
        for (int i = 0; i < Set->nfont; ++i) {
          FcChar8* Family = nullptr;
          for (int k = 0; FcPatternGetString(Set->fonts[i], FC_FAMILY, k, &Family) == FcResultMatch && Family; ++k)
            Out.emplace_back(reinterpret_cast<const char*>(Family));
        }
        FcFontSetDestroy(Set);
      }
    }
    if (OS) FcObjectSetDestroy(OS);
    if (Langs) FcLangSetDestroy(Langs);
    if (P) FcPatternDestroy(P);
    std::sort(Out.begin(), Out.end());
    Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
    return Out;
  }

  // The face fontconfig ranks first for a serif or sans style among those
  // that cover the choice's language; a proportional face before a
  // fixed-pitch one of the same rank.
  bool MatchLanguage(const TSystemFontChoice& C, std::string& File, int& Index) {
    std::lock_guard<std::mutex> Lock(FMutex);
    // Keyed by language and style only: the family is a name from the file,
    // and a file with thousands of font names must not make as many sorts.
    const std::string Key = C.Language + '\n' + char('0' + C.Serif * 4 + C.Bold * 2 + C.Italic);
    if (auto It = FLanguageMatches.find(Key); It != FLanguageMatches.end()) {
      File = It->second.first;
      Index = It->second.second;
      return !File.empty();
    }
    if (!FConfig) return false;
    FcPattern* P = FcPatternCreate();
    FcLangSet* Langs = FcLangSetCreate();
    bool Found = false;
    if (P && Langs && FcLangSetAdd(Langs, reinterpret_cast<const FcChar8*>(C.Language.c_str()))) {
      FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(C.Serif ? "serif" : "sans-serif"));
      FcPatternAddLangSet(P, FC_LANG, Langs);
      AddStyle(P, C);
      FcResult R = FcResultNoMatch;
      if (FcFontSet* Set = FcFontSort(FConfig, P, FcFalse, nullptr, &R)) {
        FcPattern* Fixed = nullptr;
        FcPattern* Chosen = nullptr;
        for (int i = 0; i < Set->nfont && !Chosen; ++i) {
          FcPattern* F = Set->fonts[i];
          FcBool Scalable = FcFalse;
          FcLangSet* Covers = nullptr;
          if (FcPatternGetBool(F, FC_SCALABLE, 0, &Scalable) != FcResultMatch || !Scalable) continue;
          if (FcPatternGetLangSet(F, FC_LANG, 0, &Covers) != FcResultMatch || !Covers ||
              FcLangSetHasLang(Covers, reinterpret_cast<const FcChar8*>(C.Language.c_str())) == FcLangDifferentLang)
            continue;
          int Spacing = FC_PROPORTIONAL;
          if (FcPatternGetInteger(F, FC_SPACING, 0, &Spacing) == FcResultMatch && Spacing >= FC_MONO) {
            if (!Fixed) Fixed = F;
            continue;
          }
          Chosen = F;
        }
        if (!Chosen) Chosen = Fixed;
        FcChar8* FileName = nullptr;
        if (Chosen && FcPatternGetString(Chosen, FC_FILE, 0, &FileName) == FcResultMatch && FileName) {
          File = reinterpret_cast<const char*>(FileName);
          if (FcPatternGetInteger(Chosen, FC_INDEX, 0, &Index) != FcResultMatch) Index = 0;
          Found = true;
        }
        FcFontSetDestroy(Set);
      }
    }
    if (Langs) FcLangSetDestroy(Langs);
    if (P) FcPatternDestroy(P);
    FLanguageMatches.emplace(Key, Found ? std::make_pair(File, Index) : std::make_pair(std::string(), 0));
    return Found;
  }

  // What fontconfig itself offers for a family and style.
  bool Match(const TSystemFontChoice& C, std::string& File, int& Index) {
    std::lock_guard<std::mutex> Lock(FMutex);
    FcPattern* P = FcPatternCreate();
    if (!P) return false;
    FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(C.Family.c_str()));
    AddStyle(P, C);
    FcResult R = FcResultNoMatch;
    FcPattern* M = FConfig ? FcFontMatch(FConfig, P, &R) : nullptr;
    bool Found = false;
    if (M) {
      FcChar8* F = nullptr;
      int I = 0;
      if (FcPatternGetString(M, FC_FILE, 0, &F) == FcResultMatch && F) {
        File = reinterpret_cast<const char*>(F);
        if (FcPatternGetInteger(M, FC_INDEX, 0, &I) != FcResultMatch) I = 0;
        Index = I;
        Found = true;
      }
      FcPatternDestroy(M);
    }
    FcPatternDestroy(P);
    return Found;
  }

 private:
  // The style of a choice, scalable faces only, and the configuration's
  // substitutions, added to a pattern to be matched.
  void AddStyle(FcPattern* P, const TSystemFontChoice& C) {
    FcPatternAddInteger(P, FC_WEIGHT, C.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(P, FC_SLANT, C.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(P, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(FConfig, P, FcMatchPattern);
    FcDefaultSubstitute(P);
  }

  // A configuration of our own, released at exit: fontconfig keeps parts of
  // a configuration where leak checkers cannot see them, so one that lives
  // to the end of the process looks like a leak.
  TSystemFonts() : FConfig(FcInitLoadConfigAndFonts()) {
    std::atexit([] {
      TSystemFonts& S = Instance();
      std::lock_guard<std::mutex> Lock(S.FMutex);
      if (S.FConfig) FcConfigDestroy(S.FConfig);
      S.FConfig = nullptr;
    });
  }

  void List() {
    std::lock_guard<std::mutex> Lock(FMutex);
    FcPattern* P = FcPatternCreate();
    FcObjectSet* OS = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_SCALABLE,
                                       static_cast<char*>(nullptr));
    FcFontSet* Set = (FConfig && P && OS) ? FcFontList(FConfig, P, OS) : nullptr;
    for (int i = 0; Set && i < Set->nfont; ++i) {
      FcPattern* F = Set->fonts[i];
      FcBool Scalable = FcFalse;
      if (FcPatternGetBool(F, FC_SCALABLE, 0, &Scalable) != FcResultMatch || !Scalable) continue;
      FcChar8* File = nullptr;
      if (FcPatternGetString(F, FC_FILE, 0, &File) != FcResultMatch || !File) continue;
      TInstalledFont Base;
      Base.File = reinterpret_cast<const char*>(File);
      FcPatternGetInteger(F, FC_INDEX, 0, &Base.Index);
      FcPatternGetInteger(F, FC_WEIGHT, 0, &Base.Weight);
      FcPatternGetInteger(F, FC_SLANT, 0, &Base.Slant);
      FcPatternGetInteger(F, FC_WIDTH, 0, &Base.Width);
      Base.Type1 = EndsWith(Base.File, ".t1") || EndsWith(Base.File, ".pfb") || EndsWith(Base.File, ".pfa");
      FcChar8* Family = nullptr;
      for (int k = 0; FcPatternGetString(F, FC_FAMILY, k, &Family) == FcResultMatch && Family; ++k) {
        TInstalledFont E = Base;
        E.Family = reinterpret_cast<const char*>(Family);
        FFonts.push_back(E);
        FFamilies.push_back(E.Family);
      }
    }
    if (Set) FcFontSetDestroy(Set);
    if (OS) FcObjectSetDestroy(OS);
    if (P) FcPatternDestroy(P);
    std::sort(FFamilies.begin(), FFamilies.end());
    FFamilies.erase(std::unique(FFamilies.begin(), FFamilies.end()), FFamilies.end());
  }

  FcConfig* FConfig;
  std::mutex FMutex;
  std::once_flag FListed;
  std::vector<TInstalledFont> FFonts;
  std::vector<std::string> FFamilies;
  std::map<std::string, std::vector<std::string>> FLanguageFamilies;
  // Choice -> file and index of MatchLanguage (an empty file: none).
  std::map<std::string, std::pair<std::string, int>> FLanguageMatches;
  TFreeTypeLibrary FLibrary;
  std::map<std::pair<std::string, int>, std::shared_ptr<TFreeTypeFace>> FFaces;
};

// Step b of the family search: the family whose name, or whose name without
// spaces and hyphens, is Q; a family F with F + "Italic" = Q adds italic.
bool FindFamily(const std::string& Q, bool ItalicRule, TSystemFontChoice& C) {
  for (const std::string& F : InstalledFontFamilies()) {
    if (F.empty() || F[0] != Q[0]) continue;
    const std::string Bare = WithoutSpacesAndHyphens(F);
    if (F == Q || Bare == Q) {
      C.Family = F;
      return true;
    }
    if (ItalicRule && F + "Italic" == Q) {
      C.Family = F;
      C.Italic = true;
      return true;
    }
  }
  return false;
}

}  // namespace

const std::vector<std::string>& InstalledFontFamilies() { return TSystemFonts::Instance().Families(); }

const std::vector<std::string>& InstalledFontFamilies(const std::string& Language) {
  return TSystemFonts::Instance().LanguageFamilies(Language);
}

TSystemFontChoice StandardFontChoice(int Index) {
  TSystemFontChoice C;
  if (Index < 1 || Index > StandardFontCount) return C;
  if (Index <= 12) {
    static const char* const Families[3] = {"Nimbus Mono PS", "Nimbus Sans", "Nimbus Roman"};
    C.Family = Families[(Index - 1) / 4];
    // Courier and Helvetica: regular, bold, bold oblique, oblique; Times:
    // roman, bold, italic, bold italic.
    const int Style = (Index - 1) % 4;
    C.Bold = Style == 1 || (Index <= 8 ? Style == 2 : Style == 3);
    C.Italic = Index <= 8 ? (Style == 2 || Style == 3) : Style >= 2;
  } else if (Index == 13) {
    C.Family = "Standard Symbols PS";
  } else {
    C.Family = "D050000L";
  }
  return C;
}

namespace {

// The subset tag and the "MT" of a name go.
std::string WithoutPrefixes(std::string_view BaseFont) {
  std::string Q(BaseFont);
  if (EndsWith(Q, "MT")) Q.resize(Q.size() - 2);
  if (const size_t At = Q.find("MT-"); At != std::string::npos) Q.erase(At, 3);
  if (HasSubsetTag(Q)) Q.erase(0, 7);
  return Q;
}

// What follows a "+" goes; the style suffixes become the style of C; hyphens
// and spaces go.
void SplitStyle(std::string& Q, TSystemFontChoice& C) {
  if (const size_t Plus = Q.find('+'); Plus != std::string::npos) Q.resize(Plus);
  static const std::pair<const char*, const char*> Suffixes[] = {
      {"-Bold", ",Bold"},       {"-Medium", ",Bold"},          {"-Italic", ",Italic"},
      {"-It", ",Italic"},       {"-Oblique", ",Italic"},       {"-BoldItalic", ",BoldItalic"},
      {"-BoldOblique", ",BoldItalic"}};
  for (const auto& [From, To] : Suffixes)
    if (EndsWith(Q, From)) ReplaceAll(Q, From, To);
  ReplaceAll(Q, ",Bold,Bold", ",Bold");
  Q.erase(std::remove(Q.begin(), Q.end(), '-'), Q.end());
  Q.erase(std::remove(Q.begin(), Q.end(), ' '), Q.end());
  if (EndsWith(Q, ",Bold")) {
    Q.resize(Q.size() - 5);
    C.Bold = true;
  }
  if (EndsWith(Q, ",Italic")) {
    Q.resize(Q.size() - 7);
    C.Italic = true;
  }
  if (EndsWith(Q, ",BoldItalic")) {
    Q.resize(Q.size() - 11);
    C.Bold = C.Italic = true;
  }
}

}  // namespace

TSystemFontChoice FontNameStyle(std::string_view BaseFont) {
  TSystemFontChoice C;
  C.Family = WithoutPrefixes(BaseFont);
  SplitStyle(C.Family, C);
  return C;
}

TSystemFontChoice ChooseSystemFont(std::string_view BaseFont, int32_t Flags) {
  std::string Q = WithoutPrefixes(BaseFont);
  if (const int Index = StandardFontIndex(Q); Index >= 1) return StandardFontChoice(Index);
  TSystemFontChoice C;
  SplitStyle(Q, C);

  if (!Q.empty()) {
    if (C.Bold || C.Italic) {
      const std::string Want = Q + (C.Bold ? "Bold" : "Italic");
      for (const std::string& F : InstalledFontFamilies())
        if (!F.empty() && F[0] == Q[0] && WithoutSpacesAndHyphens(F) == Want) {
          C.Family = F;
          return C;
        }
    }
    if (FindFamily(Q, true, C)) return C;
    if (EndsWith(Q, "Regular") && Q.size() > 7 && FindFamily(Q.substr(0, Q.size() - 7), false, C)) return C;
  }

  // Nothing installed under the name: the base fonts by the flags, without
  // the name's own style.
  TSystemFontChoice F;
  F.Family = (Flags & ffSerif) ? "Nimbus Roman" : (Flags & ffFixedPitch) ? "Nimbus Mono PS" : "Nimbus Sans";
  F.Italic = (Flags & ffItalic) != 0;
  return F;
}

std::shared_ptr<TFreeTypeFace> InstalledFace(const TSystemFontChoice& Choice) {
  TSystemFonts& S = TSystemFonts::Instance();
  if (!Choice.Language.empty()) {
    const std::vector<std::string>& Covering = InstalledFontFamilies(Choice.Language);
    if (!std::binary_search(Covering.begin(), Covering.end(), Choice.Family)) {
      std::string File;
      int Index = 0;
      if (S.MatchLanguage(Choice, File, Index)) return S.Open(File, Index);
      TSystemFontChoice Latin = Choice;
      Latin.Language.clear();
      return InstalledFace(Latin);
    }
  }
  const TInstalledFont* Best = nullptr;
  int BestScore = 0;
  for (const TInstalledFont& F : S.Fonts()) {
    if (F.Family != Choice.Family) continue;
    const bool Bold = F.Weight >= FC_WEIGHT_DEMIBOLD, Italic = F.Slant != FC_SLANT_ROMAN;
    int Score = (Bold != Choice.Bold ? 4000 : 0) + (Italic != Choice.Italic ? 2000 : 0) + (F.Type1 ? 1000 : 0) +
                std::abs(F.Weight - (Choice.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR)) +
                std::abs(F.Width - FC_WIDTH_NORMAL);
    if (!Best || Score < BestScore) {
      Best = &F;
      BestScore = Score;
    }
  }
  if (Best) {
    if (auto Face = S.Open(Best->File, Best->Index)) return Face;
  }
  std::string File;
  int Index = 0;
  if (S.Match(Choice, File, Index)) return S.Open(File, Index);
  return nullptr;
}

}  // namespace huecheck
