// The object model: pool ownership, dictionaries, arrays, streams, text
// strings, references, the rectangle view and the byte buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "pdf/syntax/ByteSource.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/PDFRectangle.h"

using namespace huecheck;

// Checks the object model by building small trees in a local pool, often by decoding PDF text, and
// comparing written output, looked-up values and live object counts. The pool owns what it makes,
// so the tests hold plain pointers, which must not be used once Clear, a successful ReleaseTree or
// a purge has freed the object. Counts are taken close to the step under test, because decoded and
// helper objects add to them. The byte source test at the end works on plain strings and needs no
// pool.
TEST(Pool, ClearStartsAFreshPool) {
  // Clear frees every object, forgets the common names it handed out and
  // writes numbers with the default precision again: what is made afterwards
  // is live, found and written as in a new pool.
  TPDFObjectPool P;
  P.Decode("<</Type /Page /A [1 2 (x)]>>");
  EXPECT_EQ(P.GetObjectCount(), 8);  // dict, Type, /Page, A, array, 1, 2, (x)
  P.NewCommonName("Type");
  P.PDFPrecNum = 1;
  P.OldFormat = false;
  EXPECT_EQ(P.NewNumeric(0.123456)->Output(), "0.1");
  // Pointers obtained before this call are dead after it. The common name table has to be emptied
  // too, or NewCommonName below would hand back a freed object.
  P.Clear();
  EXPECT_EQ(P.GetObjectCount(), 0);
  EXPECT_EQ(P.GetObject(0), nullptr);

  TPDFName* Type = P.NewCommonName("Type");
  EXPECT_EQ(P.GetObjectCount(), 1);
  EXPECT_EQ(P.GetObject(0), Type);
  EXPECT_EQ(P.FindName("Type"), Type);
  EXPECT_EQ(Type->Value(), "Type");
  EXPECT_EQ(P.NewCommonName("Type"), Type);
  // Four decimals again: 0.123456 rounds to 0.1235, where the precision of 1 set above gave 0.1.
  EXPECT_EQ(P.NewNumeric(0.123456)->Output(), "0.1235");
  TPDFObjectPool Fresh;
  // Comparing with an untouched pool catches a writing setting that outlives Clear and alters the
  // output, without spelling out the layout here.
  EXPECT_EQ(P.Decode("<</N 0.123456>>")->Output(), Fresh.Decode("<</N 0.123456>>")->Output());
}

TEST(Pool, ReleasedTreesGoUnlessChangedOrKept) {
  // A tree read and then released leaves the pool (common names stay); a
  // tree that holds a changed or a kept object, or a stream with a linked
  // object, stays whole.
  TPDFObjectPool P;
  // Made before the baseline is counted: a common name stays after a release, so one first created
  // by the decoding would leave the count higher than Empty.
  TPDFName* Common = P.NewCommonName("Type");
  const int32_t Empty = P.GetObjectCount();
  const char* Text = "<</Type /Page /Kids [1 0 R <</A [1 2 (x)]>>] /N 5>>";
  EXPECT_TRUE(P.ReleaseTree(P.Decode(Text)));
  EXPECT_EQ(P.GetObjectCount(), Empty);
  EXPECT_EQ(P.NewCommonName("Type"), Common);

  auto* Changed = PDFCast<TPDFDictionary>(P.Decode(Text));
  // Only the reference 1 0 R, two levels below the root, is flagged. One such object is enough to
  // hold the whole tree.
  Changed->GetArray("Kids")->GetItem(0)->SetChanged(true);
  auto* Kept = PDFCast<TPDFDictionary>(P.Decode(Text));
  // The kept array sits deeper still, inside the dictionary that is the second item of Kids.
  PDFCast<TPDFDictionary>(Kept->GetArray("Kids")->GetItem(1))->GetArray("A")->Keep();
  TPDFStream* Linked = P.NewStreamWithDict("data", PDFCast<TPDFDictionary>(P.Decode("<</Length 4>>")));
  // The changed flag is cleared so that the linked object is the only reason left to refuse the
  // release.
  Linked->SetChanged(false);
  TPDFLinkedObject Cache;
  Linked->SetLinkedObject(&Cache);
  const int32_t Before = P.GetObjectCount();
  // A refused release is all or nothing: it returns false and the count below shows that not even
  // the unflagged parts were freed.
  for (TPDFObject* Root : std::initializer_list<TPDFObject*>{Changed, Kept, Linked}) EXPECT_FALSE(P.ReleaseTree(Root));
  EXPECT_EQ(P.GetObjectCount(), Before);
  EXPECT_EQ(Kept->Output(), P.Decode(Text)->Output());
  // The comparison above decoded one more tree, which stays in the pool, so Before no longer
  // serves as the baseline.
  const int32_t Live = P.GetObjectCount();

  // Many small trees: freed in batches, each object once.
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(P.ReleaseTree(P.Decode(Text)));
  EXPECT_EQ(P.GetObjectCount(), Live);
}

TEST(Pool, CommonNamesAreSharedAndNeverRemoved) {
  TPDFObjectPool P;
  TPDFName* A = P.NewCommonName("Type");
  TPDFName* B = P.NewCommonName("Type");
  EXPECT_EQ(A, B);
  EXPECT_TRUE(A->IsCommon());
  // Not one of the common names: a new object every time.
  EXPECT_NE(P.NewCommonName("Zebra"), P.NewCommonName("Zebra"));
  int N = P.GetObjectCount();
  // Removing a common name has no effect, because other holders may share the same object.
  P.RemoveObject(A);
  EXPECT_EQ(P.GetObjectCount(), N);
  EXPECT_EQ(P.FindName("Type"), A);
  EXPECT_EQ(P.FindName("Nope"), nullptr);
}

TEST(Pool, RemoveObjectKeepsObjectsStillHeld) {
  TPDFObjectPool P;
  auto* Shared = P.NewNumeric(5);
  auto* A1 = P.NewArray({Shared});
  auto* A2 = P.NewArray({Shared});
  // Three objects: the number and the two arrays. Dropping the number from its last holder leaves
  // two.
  int N = P.GetObjectCount();
  A1->Delete(0);  // A2 still holds it: stays alive
  EXPECT_EQ(P.GetObjectCount(), N);
  EXPECT_EQ(A2->GetItem(0), Shared);
  A2->Delete(0);  // now it goes
  EXPECT_EQ(P.GetObjectCount(), N - 1);

  auto* D = PDFCast<TPDFDictionary>(P.Decode("<</K [1 [2 3]] /L <</M 4>>>>"));
  ASSERT_NE(D, nullptr);
  int Before = P.GetObjectCount();
  D->PurgeKey("K");  // value array and its children, and the key name
  // The six are the outer array, 1, the inner array, 2, 3 and the key name K.
  EXPECT_EQ(P.GetObjectCount(), Before - 6);
  D->Purge();
  // The five left were the dictionary itself, the key L, the inner dictionary, its key M and the
  // 4. D is therefore gone and must not be used from here on.
  EXPECT_EQ(P.GetObjectCount(), Before - 6 - 5);
}

TEST(Dictionary, AddReplacesInPlaceAndLooksUp) {
  TPDFObjectPool P;
  TPDFDictionary* D = P.NewDictionary();
  D->Add("A", P.NewNumeric(1));
  D->Add("B", P.NewNumeric(2));
  // The second A takes over the entry at index 0 instead of adding a third, so the order of keys
  // stays as first written.
  D->Add("A", P.NewNumeric(3));
  ASSERT_EQ(D->GetCount(), 2);
  EXPECT_EQ(D->GetEntry(0).Key->Value(), "A");
  EXPECT_EQ(D->IntValue("A", -1), 3);
  // An index past the end yields an entry with a null key, so callers can test Key instead of
  // checking the range first.
  EXPECT_EQ(D->GetEntry(5).Key, nullptr);
  EXPECT_EQ(D->FindIndexByKeyName("B"), 1);
  EXPECT_EQ(D->FindIndexByKeyName("b"), -1);  // keys are case-sensitive
  D->Add("Self", D);                           // ignored
  EXPECT_EQ(D->GetCount(), 2);
  EXPECT_TRUE(D->GetHasChanged());

  auto* E = PDFCast<TPDFDictionary>(P.Decode("<</Type /Font /N 7.5 /S (str) /Arr [1 /x] /Nm /Helv /R 9 0 R>>"));
  ASSERT_NE(E, nullptr);
  // A freshly decoded dictionary counts as unchanged, unlike the one built by Add above.
  EXPECT_FALSE(E->GetHasChanged());
  EXPECT_EQ(E->DictType(), "Font");
  EXPECT_EQ(E->IntValue("N", -1), 8);  // 7.5 rounds half to even
  EXPECT_EQ(E->IntValue("Missing", -1), -1);
  EXPECT_EQ(E->StringValue("S"), "str");
  EXPECT_EQ(E->StringValue("Nm"), "Helv");
  // StringValue gives the text of strings and names and the written form of an array, but an empty
  // string for a number, as the next check shows.
  EXPECT_EQ(E->StringValue("Arr"), "[ 1 /x ]");
  EXPECT_EQ(E->StringValue("N"), "");
  EXPECT_EQ(E->GetName("Nm"), "Helv");
  EXPECT_DOUBLE_EQ(E->GetNumber("N", 0), 7.5);
  // A reference without a lookup resolves to nothing.
  EXPECT_TRUE(E->FindValueByKeyName("R", false)->IsIndRef());
  EXPECT_EQ(E->FindValueByKeyName("R", true), nullptr);

  E->DeleteEntryByKeyName("S");
  EXPECT_EQ(E->FindIndexByKeyName("S"), -1);
  // The keys were Type, N, S, Arr, Nm, R. With S gone, Arr moves from index 3 to 2.
  EXPECT_EQ(E->GetEntry(2).Key->Value(), "Arr");  // order kept
  E->RenameKey("Arr", "List");
  EXPECT_EQ(E->GetEntry(2).Key->Value(), "List");
  // Renaming onto an existing key keeps one entry per key.
  E->RenameKey("List", "N");
  EXPECT_EQ(E->FindIndexByKeyName("List"), -1);
  // The renamed entry wins: N now holds the array, and the old 7.5 is no longer found under that
  // key.
  EXPECT_TRUE(E->FindValueByKeyName("N")->IsArray());
  int Keys = 0;
  for (const TPDFEntry& En : E->Entries()) Keys += En.Key->Value() == "N";
  EXPECT_EQ(Keys, 1);
}

TEST(Dictionary, ReferencesFollowThroughTheLookup) {
  TPDFObjectPool P;
  TPDFObject* Target = P.Decode("<</Kind /Target>>");
  int Calls = 0;
  // The callback receives the reference and its two numbers, and returns null for an object it
  // doesn't know. It captures locals by reference, so it must not run after they leave scope.
  P.SetOnIndObjLookup([&](TPDFIndRef* Sender, int32_t Num, int32_t Gen) -> TPDFObject* {
    ++Calls;
    EXPECT_EQ(Sender->ObjNum, Num);
    return (Num == 4 && Gen == 0) ? Target : nullptr;
  });
  auto* D = PDFCast<TPDFDictionary>(P.Decode("<</T 4 0 R /Missing 5 0 R /N 6 0 R>>"));
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->Get("T"), Target);
  EXPECT_EQ(D->GetDict("T"), Target);
  // The reference resolves, but to a dictionary, so asking for an array gives null rather than an
  // object of the wrong type.
  EXPECT_EQ(D->GetArray("T"), nullptr);
  EXPECT_EQ(D->Get("Missing"), nullptr);
  // An unresolved reference falls back to the default, just as a missing key does.
  EXPECT_EQ(D->IntValue("N", 42), 42);
  // Without the second argument FindValueByKeyName returns the reference itself, which Obj then
  // resolves. Get follows it at once.
  EXPECT_EQ(PDFCast<TPDFIndRef>(D->FindValueByKeyName("T"))->Obj(), Target);
  // Only a lower bound is checked, so the test holds whether or not resolved references are
  // remembered.
  EXPECT_GT(Calls, 0);
}

TEST(Dictionary, AssignWithinAndAcrossPools) {
  TPDFObjectPool P, Q;
  auto* Src = PDFCast<TPDFDictionary>(P.Decode("<</A 1 /B [2 3] /C (c)>>"));
  auto* Same = PDFCast<TPDFDictionary>(P.Decode("<</A 9 /Z 0>>"));
  Same->AddDict(Src);
  // AddDict fills in missing keys only, so the existing A stays 9. Assign below does overwrite it
  // with 1.
  EXPECT_EQ(Same->IntValue("A", 0), 9);
  EXPECT_EQ(Same->FindValueByKeyName("B"), Src->FindValueByKeyName("B"));  // the same object
  Same->Assign(Src);
  EXPECT_EQ(Same->IntValue("A", 0), 1);

  auto* Other = Q.NewDictionary();
  Other->Assign(Src);
  EXPECT_EQ(Other->GetCount(), 3);
  // Across pools the values must be new objects owned by the receiving pool. A shared pointer
  // would dangle as soon as the source pool freed its object.
  EXPECT_EQ(Other->FindValueByKeyName("B")->Owner(), &Q);
  EXPECT_EQ(Other->StringValue("C"), "c");
}

TEST(Array, Operations) {
  TPDFObjectPool P;
  TPDFArray* A = P.NewIntArray({1, 2, 3});
  EXPECT_TRUE(A->AllItemsNumeric());
  A->Insert(0, P.NewName("x"));
  A->Insert(9, P.NewName("bad"));  // bad index: nothing
  EXPECT_EQ(A->Output(), "[ /x 1 2 3 ]");
  // The target index counts in the finished array: /x leaves index 0, the numbers move down, and
  // it lands at 3.
  A->Move(0, 3);
  EXPECT_EQ(A->Output(), "[ 1 2 3 /x ]");
  A->Replace(1, P.NewNumeric(20));
  A->Delete(7);
  EXPECT_EQ(A->Output(), "[ 1 20 3 /x ]");
  EXPECT_TRUE(A->HasMatchingChild("20"));
  EXPECT_EQ(A->ItemIndexMatch(P.NewName("x")), 3);
  // The argument is a separate numeric, not the array's own item, so the match here is by content
  // and not by pointer.
  A->DeleteObj(P.NewNumeric(3), true);
  EXPECT_EQ(A->Output(), "[ 1 20 /x ]");
  A->Add(A);  // an array never holds itself
  EXPECT_EQ(A->GetCount(), 3);
  EXPECT_EQ(A->GetItem(3), nullptr);
  A->Clear();
  EXPECT_EQ(A->GetCount(), 0);
  EXPECT_EQ(P.NewDoubleArray({0.5, -1})->Output(), "[ 0.5 -1 ]");
}

TEST(Numeric, AsIntegerRoundsHalfToEven) {
  TPDFObjectPool P;
  // Halves go to the even neighbour, values outside the 32-bit range and non-finite ones give 0,
  // and both ends of the range still convert. The minimum is spelled -2147483647 - 1 because
  // 2147483648 doesn't fit in an int.
  const std::pair<double, int32_t> Cases[] = {{2.5, 2},  {3.5, 4},   {-2.5, -2}, {0.49, 0},        {1e10, 0},
                                              {-1e10, 0}, {NAN, 0},  {INFINITY, 0}, {2147483647, 2147483647},
                                              {-2147483648.0, -2147483647 - 1}};
  for (auto [V, Want] : Cases) EXPECT_EQ(P.NewNumeric(V)->AsInteger(), Want) << V;
}

TEST(String, TextStrings) {
  TPDFObjectPool P;
  // The explicit length keeps the zero byte inside the string, and the split literal stops the hex
  // escape from swallowing the A. After the FE FF marker the high byte comes first, so 20 AC is
  // U+20AC.
  EXPECT_EQ(P.NewString(std::string("\xFE\xFF\x00" "A\x20\xAC", 6))->AsTextString(), u"A\u20AC");
  // FF FE marks the opposite byte order, so the same character is stored as AC 20.
  EXPECT_EQ(P.NewString(std::string("\xFF\xFE" "A\x00\xAC\x20", 6))->AsTextString(), u"A\u20AC");
  EXPECT_EQ(P.NewString(std::string("\xFE\xFF\x00", 3))->AsTextString(), u"");  // odd byte dropped
  // PDFDocEncoding: the remapped ranges, the undefined codes, and code 16
  // (hexadecimal) that the standard's table maps to U+0017.
  EXPECT_EQ(P.NewString("\x80\x95\x9E\xA0\x18\x1F")->AsTextString(), u"\u2022\u0141\u017E\u20AC\u02D8\u02DC");
  EXPECT_EQ(P.NewString("\x7F\x9F\xAD")->AsTextString(), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(P.NewString("\x16\xE9")->AsTextString(), u"\u0017\u00E9");

  TPDFString* S = P.NewTextString(u"caf\u00E9 \u2022", 0);
  // Both characters have a single-byte code, E9 for the accented letter and 80 for the bullet, so
  // no marker is written.
  EXPECT_EQ(S->AsString(), "caf\xE9 \x80");
  EXPECT_EQ(S->StringMode(), smLiteral);
  S->SetToTextString(u"\u4E2D", 2);  // no single-byte code: UTF-16 with marker
  EXPECT_EQ(S->AsString(), "\xFE\xFF\x4E\x2D");
  EXPECT_EQ(S->StringMode(), smHex);
  // With 1 the text becomes UTF-16 even though A has a single-byte code; with 0 the text above
  // stayed single-byte.
  S->SetToTextString(u"A", 1);
  EXPECT_EQ(S->AsString(), std::string("\xFE\xFF\x00" "A", 4));
  EXPECT_EQ(S->AsTextString(), u"A");
}

TEST(Stream, DataLengthAndCompression) {
  TPDFObjectPool P;
  TPDFStream* S = P.NewStream("hello hello hello hello", false);
  // Four words of five letters plus three spaces make 23 bytes.
  EXPECT_EQ(S->GetDict()->IntValue("Length", -1), 23);
  EXPECT_EQ(S->GetDict()->FindValueByKeyName("Filter"), nullptr);
  EXPECT_EQ(S->Output(), "<<\n/Length 23\n>>\nstream\nhello hello hello hello\nendstream");
  S->SetTo("hello hello hello hello", true);
  EXPECT_EQ(S->GetDict()->StringValue("Filter"), "FlateDecode");
  // Compared with the stored bytes rather than a fixed number, since the compressed size depends
  // on the compression library.
  EXPECT_EQ(S->GetDict()->IntValue("Length", -1), int32_t(S->RawData().size()));
  EXPECT_EQ(S->GetDecodedStream(), "hello hello hello hello");
  S->SetTo("plain", false);
  // The filter must go when plain data replaces compressed data, or decoding would try to inflate
  // bytes that were never deflated.
  EXPECT_EQ(S->GetDict()->FindValueByKeyName("Filter"), nullptr);
  EXPECT_EQ(S->GetDecodedStream(), "plain");

  // A Length that is not a number is replaced.
  auto* D = PDFCast<TPDFDictionary>(P.Decode("<</Length 7 0 R>>"));
  TPDFStream* T = P.NewStreamWithDict("raw", D);
  EXPECT_EQ(T->RawData(), "raw");
  T->SetStream("abcd");
  EXPECT_EQ(T->GetDict()->IntValue("Length", -1), 4);

  std::istringstream In("from a stream");
  T->ReadFromStream(In, true);
  EXPECT_EQ(T->GetDecodedStream(), "from a stream");

  EXPECT_EQ(P.NewTextStream(u"\u00E9", false)->GetDecodedTextStream(), u"\u00E9");
  // Purging a stream held elsewhere leaves it usable.
  TPDFArray* Holder = P.NewArray({T});
  T->Purge();
  EXPECT_EQ(Holder->GetItem(0), T);
  // Purge has to leave the dictionary in place too, since the array still hands out this stream.
  EXPECT_NE(T->GetDict(), nullptr);
}

TEST(Objects, ChangeFlagsAndOwnership) {
  TPDFObjectPool P;
  auto* D = PDFCast<TPDFDictionary>(P.Decode("<</A [1 <</B 2>>]>>"));
  ASSERT_NE(D, nullptr);
  EXPECT_FALSE(D->GetHasChanged());
  auto* Inner = PDFCast<TPDFDictionary>(PDFCast<TPDFArray>(D->FindValueByKeyName("A"))->GetItem(1));
  PDFCast<TPDFNumeric>(Inner->FindValueByKeyName("B"))->SetTo(3);
  // GetHasChanged looks down through the children and finds the edited number, while Changed
  // reports only the dictionary's own flag, which stays clear.
  EXPECT_TRUE(D->GetHasChanged());
  EXPECT_FALSE(D->Changed());

  D->Own(12, 1);
  EXPECT_TRUE(D->IsIndirect());
  EXPECT_EQ(D->IndObjNum(), 12);
  EXPECT_EQ(D->IndGenNum(), 1);

  auto* R = PDFCast<TPDFDictionary>(P.Decode("<</K [1 0 R] /L 5 0 R>>"));
  // The shift reaches references at any depth shown here, in the nested array and directly under
  // L, and leaves the generation numbers alone.
  R->ShiftIndRef(100);
  EXPECT_EQ(R->Output(), "<<\n/K [ 101 0 R ]\n/L 105 0 R\n>>\n");
  EXPECT_TRUE(R->HasChild(R->FindValueByKeyName("L")));
}

TEST(Rectangle, NormalisesWithoutTouchingTheArray) {
  TPDFObjectPool P;
  auto* A = PDFCast<TPDFArray>(P.Decode("[612 792 0 10]"));
  // The corners come in the order right, top, left, bottom. The view sorts them to x from 0 to 612
  // and y from 10 to 792, so the height is 782.
  TPDFRectangle R(A);
  ASSERT_TRUE(R.IsRectangle());
  EXPECT_DOUBLE_EQ(R.GetWidth(), 612);
  EXPECT_DOUBLE_EQ(R.GetHeight(), 782);
  EXPECT_DOUBLE_EQ(R.GetDimension(0), 0);
  EXPECT_DOUBLE_EQ(R.GetDimension(1), 792);
  // Index 4 gives 612, which here is both the right edge and the width, because the left edge is
  // 0. An index outside the known ones, such as 9, gives 0.
  EXPECT_DOUBLE_EQ(R.GetDimension(4), 612);
  EXPECT_DOUBLE_EQ(R.GetDimension(5), 10);
  EXPECT_DOUBLE_EQ(R.GetDimension(9), 0);
  EXPECT_EQ(A->Output(), "[ 612 792 0 10 ]");
  // Only Fix writes the sorted corners back to the array; the readings before it leave the
  // document's own order intact.
  R.Fix();
  EXPECT_EQ(A->Output(), "[ 0 10 612 792 ]");
  EXPECT_DOUBLE_EQ(R.GetWidth(), 612);

  // Too few items, an item that isn't a number, and too many items. Each makes the view invalid,
  // with a width of 0.
  for (const char* Bad : {"[0 0 612]", "[0 0 612 /x]", "[0 0 612 792 1]"}) {
    TPDFRectangle B(PDFCast<TPDFArray>(P.Decode(Bad)));
    EXPECT_FALSE(B.IsRectangle()) << Bad;
    EXPECT_EQ(B.GetWidth(), 0);
  }
  EXPECT_FALSE(TPDFRectangle(nullptr).IsRectangle());
}

TEST(Buffer, SourcesReadsAndSearches) {
  std::string Text = "begincmap\n/CIDInit 12 dict";
  std::istringstream Stream(Text);
  TByteSource Ansi, Str, Ptr;
  Ansi.SetAnsiStringSource(Text);
  Str.SetStreamSource(&Stream);
  Ptr.SetPointerSource(reinterpret_cast<const uint8_t*>(Text.data()), int64_t(Text.size()));
  // The three kinds of source must behave alike, so the same checks run on each.
  for (TByteSource* B : {&Ansi, &Str, &Ptr}) {
    EXPECT_EQ(B->GetLength(), int64_t(Text.size()));
    // The first word takes bytes 0 to 8 and the newline is byte 9. Searching doesn't move the
    // position, so the read below still starts at the beginning.
    EXPECT_EQ(B->DistanceToByte('/'), 10);
    EXPECT_EQ(B->DistanceToAnyByte(MakeByteSet(" \n")), 9);
    EXPECT_EQ(B->ReadAnsiString(5), "begin");
    // Counted from position 5: the four letters of cmap are in the set and the newline after them
    // is the first byte outside it.
    EXPECT_EQ(B->DistanceToOtherBytes(MakeByteSet("cmap")), 4);
    EXPECT_EQ(B->GetPosition(), 5);
    // Positions before the start or past the end are ignored, not clamped, so the position stays
    // at 5.
    B->SetPosition(-1);
    B->SetPosition(999);
    EXPECT_EQ(B->GetPosition(), 5);
    B->SetPosition(int64_t(Text.size()) - 2);
    // Only two bytes remain, and a longer read returns just those.
    EXPECT_EQ(B->ReadByteArray(10).size(), 2u);
    // At the end ReadByte gives 0, the same as a real zero byte, so callers must compare the
    // position with the length to tell them apart.
    EXPECT_EQ(B->ReadByte(), 0);
    EXPECT_EQ(B->DistanceToByte('b'), -1);
    EXPECT_EQ(B->ReadAnsiString(-4), "");
  }
  // Each source call resets the buffer.
  Ansi.SetByteArraySource({1, 2, 3});
  // The loop left this source at its end, so a position of 0 shows that the new data starts
  // afresh.
  EXPECT_EQ(Ansi.GetPosition(), 0);
  EXPECT_EQ(Ansi.ReadByte(), 1);
  // Searches reach beyond the first 1024-byte block.
  std::string Big(5000, 'a');
  Big[4321] = 'b';
  Ansi.SetAnsiStringSource(Big);
  // Offset 4321 lies in the fifth block, which covers 4096 to 5119, so the search has to cross
  // four block borders and still count from the start.
  EXPECT_EQ(Ansi.DistanceToByte('b'), 4321);
}
