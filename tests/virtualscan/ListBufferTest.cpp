// The list storage: truncation and extension by pieces, extraction that drops emptied pieces,
// compaction, detaching, and a run of extracts checked against the bytes appended.
#include <gtest/gtest.h>

#include <numeric>

#include "BufferFixtures.h"

namespace {

using rst::OXA_SEEK_CUR;
using rst::OXA_SEEK_SET;
using vstest::List;
using vstest::Pattern;

// Checks a buffer made of a chain of pieces, both by the bytes it yields and by how they are
// divided. List builds pieces of given sizes filled with one continuous pattern, so the bytes from
// offset k on equal a pattern seeded with k. The tests share the idea that extraction consumes
// from the front: what was taken no longer counts for size, reading, truncation or detaching. The
// cursor belongs to the whole list, and several operations put it back to the start.
std::vector<uint32_t> PieceSizes(const rst::COxaListBuffer& list) {
  std::vector<uint32_t> sizes;
  for (size_t i = 0; i < list.PieceCount(); ++i) sizes.push_back(list.Piece(i)->GetSize());
  return sizes;
}

TEST(ListBuffer, SetSizeTruncatesInsideAPieceAndExtendsWithOneZeroPiece) {
  auto list = List({4, 4, 4});
  // Six bytes end inside the second piece, which is cut to 2, and the third is dropped.
  ASSERT_TRUE(list->SetSize(6));
  EXPECT_EQ(PieceSizes(*list), (std::vector<uint32_t>{4, 2}));
  EXPECT_EQ(list->GetSize(), 6u);
  EXPECT_EQ(vstest::Whole(*list), Pattern(6));

  list = List({4, 4, 4});
  // Eight bytes end exactly between two pieces, so no empty piece may be left behind.
  ASSERT_TRUE(list->SetSize(8));
  EXPECT_EQ(PieceSizes(*list), (std::vector<uint32_t>{4, 4}));

  list = List({4, 4, 4});
  // The cursor stands at 7 before the resize; all 20 bytes left afterwards show that SetSize
  // rewinds.
  ASSERT_TRUE(list->Seek(7, OXA_SEEK_SET));
  ASSERT_TRUE(list->SetSize(20));
  EXPECT_EQ(PieceSizes(*list), (std::vector<uint32_t>{4, 4, 4, 8}));
  EXPECT_EQ(list->GetRestSize(), 20u);
  auto expected = Pattern(12);
  // The 8 bytes added beyond the original 12 must read as zeros.
  expected.resize(20, 0);
  EXPECT_EQ(vstest::Rest(*list), expected);

  ASSERT_TRUE(list->SetSize(0));
  EXPECT_EQ(list->PieceCount(), 0u);
  EXPECT_EQ(list->GetBuffer(), nullptr);
}

TEST(ListBuffer, ExtractDropsTheEmptiedPiecesAndShrinksTheTotal) {
  auto list = List({4, 4});
  uint8_t out[8] = {};
  // Six bytes use up the first piece, which is dropped, and half of the second, which stays with 2
  // bytes left.
  EXPECT_EQ(list->Extract(out, 6), 6u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), Pattern(6));
  EXPECT_EQ(list->PieceCount(), 1u);
  EXPECT_EQ(list->GetSize(), 2u);
  EXPECT_EQ(list->GetRestSize(), 2u);

  // Only 2 bytes remain, so the request for 8 is cut short; they are bytes 6 and 7 of the pattern.
  EXPECT_EQ(list->Extract(out, 8), 2u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 2), Pattern(2, 6));
  EXPECT_EQ(list->GetSize(), 0u);
  EXPECT_EQ(list->PieceCount(), 0u);
  EXPECT_EQ(list->Extract(out, 8), 0u);
  EXPECT_EQ(list->Extract(nullptr, 8), 0u);
}

// With the cursor away from the start, Extract returns 0 and removes nothing.
TEST(ListBuffer, ExtractOnlyFromTheFront) {
  auto list = List({4, 4});
  ASSERT_TRUE(list->Seek(5, OXA_SEEK_SET));
  uint8_t out[4];
  EXPECT_EQ(list->Extract(out, 4), 0u);
  EXPECT_EQ(list->GetSize(), 8u);
}

// Three bytes taken from a piece of 10 leave it partly consumed. Reading, joining, detaching and
// truncating must each skip those bytes, so the list is rebuilt for each of them.
TEST(ListBuffer, WhatWasExtractedIsGoneForEveryLaterOperation) {
  auto list = List({10, 10});
  uint8_t out[3];
  ASSERT_EQ(list->Extract(out, 3), 3u);
  EXPECT_EQ(list->GetSize(), 17u);
  EXPECT_EQ(vstest::Whole(*list), Pattern(17, 3));

  list = List({10, 10});
  ASSERT_EQ(list->Extract(out, 3), 3u);
  uint8_t* whole = list->GetBuffer();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(whole, whole + 17), Pattern(17, 3));

  list = List({10, 10});
  ASSERT_EQ(list->Extract(out, 3), 3u);
  auto front = list->DetachFront();
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(vstest::Whole(*front), Pattern(7, 3));
  EXPECT_EQ(list->GetSize(), 10u);

  list = List({10, 10});
  ASSERT_EQ(list->Extract(out, 3), 3u);
  // The new size counts from the first remaining byte, so the result is bytes 3 to 7 of the
  // original.
  ASSERT_TRUE(list->SetSize(5));
  EXPECT_EQ(vstest::Whole(*list), Pattern(5, 3));
}

TEST(ListBuffer, RunsOfExtractsGiveTheAppendedBytesInOrder) {
  const std::vector<uint32_t> pieces = {7, 1, 300, 64, 2, 129};
  const uint32_t total = std::accumulate(pieces.begin(), pieces.end(), 0u);
  // The pieces hold 503 bytes in all. The requests include single bytes, sizes that cross several
  // pieces at once, the exact total and more than the total.
  for (uint32_t request : {1u, 3u, 64u, 100u, 503u, 600u}) {
    SCOPED_TRACE(request);
    auto list = List(pieces, 17);
    std::vector<uint8_t> got;
    std::vector<uint8_t> chunk(request);
    // Extract returning 0 ends the loop; the last chunk may be shorter than the request, so only n
    // bytes are kept.
    while (uint32_t n = list->Extract(chunk.data(), request)) {
      got.insert(got.end(), chunk.begin(), chunk.begin() + n);
      EXPECT_EQ(list->GetSize(), total - got.size());
    }
    EXPECT_EQ(got, Pattern(total, 17));
  }
}

// Asking for one pointer joins the pieces into a single one and rewinds the cursor from 6 to 0. A
// second call finds one piece and returns the same address.
TEST(ListBuffer, GetBufferMakesTheListOnePieceInOrder) {
  auto list = List({3, 5});
  ASSERT_TRUE(list->Seek(6, OXA_SEEK_SET));
  uint8_t* bytes = list->GetBuffer();
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(PieceSizes(*list), (std::vector<uint32_t>{8}));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), Pattern(8));
  EXPECT_EQ(list->GetRestSize(), 8u);
  EXPECT_EQ(list->GetBuffer(), bytes);
}

TEST(ListBuffer, DetachFrontHandsOutPiecesInOrder) {
  auto list = List({3, 5});
  // Position 4 is byte 1 of the second piece. Once the first piece is gone, 4 of the remaining 5
  // bytes are still to be read.
  ASSERT_TRUE(list->Seek(4, OXA_SEEK_SET));
  auto first = list->DetachFront();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(vstest::Whole(*first), Pattern(3));
  EXPECT_EQ(list->GetSize(), 5u);
  EXPECT_EQ(list->GetRestSize(), 4u);  // the cursor moved to the new first piece, as it stood
  auto second = list->DetachFront();
  EXPECT_EQ(vstest::Whole(*second), Pattern(5, 3));
  EXPECT_EQ(list->DetachFront(), nullptr);
  EXPECT_EQ(list->GetSize(), 0u);
}

TEST(ListBuffer, AppendTakesPiecesAndDropsEmptyOnes) {
  rst::COxaListBuffer list;
  std::unique_ptr<rst::COxaBufferBase> empty = std::make_unique<rst::COxaVectorBuffer>();
  // An empty piece is accepted and taken from the caller but not stored, so the list never holds a
  // piece without bytes from here; a null pointer is refused.
  EXPECT_TRUE(list.Append(empty));
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(list.PieceCount(), 0u);
  std::unique_ptr<rst::COxaBufferBase> none;
  EXPECT_FALSE(list.Append(none));

  std::unique_ptr<rst::COxaBufferBase> piece = vstest::Memory(Pattern(4));
  // The piece arrives with its cursor at 2, yet all 4 bytes must be readable from the list.
  piece->Seek(2, OXA_SEEK_SET);
  ASSERT_TRUE(list.Append(piece));
  EXPECT_EQ(piece, nullptr);
  EXPECT_EQ(list.GetRestSize(), 4u);
}

TEST(ListBuffer, ReadAndSeekWalkAcrossPieces) {
  auto list = List({2, 3, 4});
  uint8_t out[9];
  EXPECT_EQ(list->Read(out, 4), 4u);
  EXPECT_EQ(list->GetRestSize(), 5u);
  uint32_t moved = 0;
  // Reading 4 bytes and stepping back 3 crosses from the second piece into the first and lands on
  // byte 1. The moved count is the distance, without a sign.
  ASSERT_TRUE(list->Seek(-3, OXA_SEEK_CUR, &moved));
  EXPECT_EQ(moved, 3u);
  EXPECT_EQ(vstest::Rest(*list), Pattern(8, 1));
  // The cursor is at the end, 9, so a step of -100 stops at the start and reports the 9 bytes
  // actually moved.
  ASSERT_TRUE(list->Seek(-100, OXA_SEEK_CUR, &moved));
  EXPECT_EQ(moved, 9u);
  EXPECT_EQ(list->GetRestSize(), 9u);
}

}  // namespace
