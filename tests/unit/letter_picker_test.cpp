// The letter picker's grid: its cells cover every column of every row once, steps wrap at
// every edge and keep the column across the wide del and ok cells, and every character it
// offers survives a line of the highscore table.
#include "highscore.h"
#include "letter_picker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each query must return a cell whose half-open range, from column up to column + span, holds the
// column asked for. The literal checks after the loop pin the border between the two wide cells in
// row 3: del ends at column 6 and ok begins at column 7.
TEST(LetterPicker, EveryColumnOfEveryRowIsOneCellsOwn) {
    for (int row = 0; row < LETTER_PICKER_ROWS; row++)
        for (int column = 0; column < LETTER_PICKER_COLUMNS; column++) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            const LETTER_PICKER_CELL cell = letter_picker_cell({row, column});
            EXPECT_LE(cell.column, column);
            EXPECT_GT(cell.column + cell.span, column);
            EXPECT_NE(cell.label[0], '\0');
            EXPECT_NE(cell.key, 0u);
        }
    EXPECT_STREQ(letter_picker_cell({3, 6}).label, "del");
    EXPECT_EQ(letter_picker_cell({3, 6}).key, static_cast<unsigned int>(HOV_KEY_BACKSPACE));
    EXPECT_STREQ(letter_picker_cell({3, 7}).label, "ok");
    EXPECT_EQ(letter_picker_cell({3, 7}).key, static_cast<unsigned int>(HOV_KEY_RETURN));
    // Both coordinates wrap on their own: -1 and -1 become the last row and last column, which ok
    // covers, and one past the end on both axes becomes row 0, column 0.
    EXPECT_STREQ(letter_picker_cell({-1, -1}).label, "ok") << "off the grid: taken round into it";
    EXPECT_STREQ(letter_picker_cell({LETTER_PICKER_ROWS, LETTER_PICKER_COLUMNS}).label, "a");
}

TEST(LetterPicker, StepsWrapAndKeepTheColumnAcrossWideCells) {
    struct Case {
        LETTER_PICKER_SPOT from;
        LETTER_PICKER_MOVE move;
        LETTER_PICKER_SPOT to;
        const char *label;
    };
    // Sideways steps go cell by cell and land on the first column of the next cell, so right from
    // (3, 3) inside del gives (3, 7). Up and down change the row alone: (2, 9) goes down to (3, 9)
    // inside ok, and down again to (0, 9), so passing through a wide cell does not pull the column
    // to its start. The last case starts off the grid: (-1, 13) counts as (3, 0).
    const Case cases[] = {
        {{0, 0}, LETTER_PICKER_RIGHT, {0, 1}, "b"},    {{0, 0}, LETTER_PICKER_LEFT, {0, 12}, "m"},
        {{0, 12}, LETTER_PICKER_RIGHT, {0, 0}, "a"},   {{0, 4}, LETTER_PICKER_DOWN, {1, 4}, "r"},
        {{1, 12}, LETTER_PICKER_DOWN, {2, 12}, "_"},   {{0, 4}, LETTER_PICKER_UP, {3, 4}, "del"},
        {{2, 9}, LETTER_PICKER_DOWN, {3, 9}, "ok"},    {{3, 9}, LETTER_PICKER_DOWN, {0, 9}, "j"},
        {{3, 9}, LETTER_PICKER_UP, {2, 9}, "9"},       {{3, 9}, LETTER_PICKER_LEFT, {3, 0}, "del"},
        {{3, 9}, LETTER_PICKER_RIGHT, {3, 0}, "del"},  {{3, 3}, LETTER_PICKER_RIGHT, {3, 7}, "ok"},
        {{3, 3}, LETTER_PICKER_LEFT, {3, 7}, "ok"},    {{3, 7}, LETTER_PICKER_UP, {2, 7}, "7"},
        {{-1, 13}, LETTER_PICKER_RIGHT, {3, 7}, "ok"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "from (" << c.from.row << ", " << c.from.column << ") move " << c.move);
        const LETTER_PICKER_SPOT to = letter_picker_step(c.from, c.move);
        EXPECT_EQ(to.row, c.to.row);
        EXPECT_EQ(to.column, c.to.column);
        EXPECT_STREQ(letter_picker_cell(to).label, c.label);
    }
}

// A name of every character the grid types, as the table's line holds it.
TEST(LetterPicker, EveryCharacterItTypesStaysInATableLine) {
    std::string name;
    for (int row = 0; row < LETTER_PICKER_ROWS; row++)
        for (int column = 0; column < LETTER_PICKER_COLUMNS; column++) {
            const LETTER_PICKER_CELL cell = letter_picker_cell({row, column});
            // A cell is taken at its first column alone, so one that spans several columns would
            // add its character once. The key bounds keep printable ASCII and leave out del and
            // ok, which are commands.
            if (cell.column == column && cell.key > 31 && cell.key < 127)
                name += static_cast<char>(cell.key);
        }
    EXPECT_EQ(name, "abcdefghijklmnopqrstuvwxyz0123456789-._");
    // A table name holds HIGHSCORE_NAME_LEN - 1 characters beside its terminator, so the 39
    // characters are tested in pieces of that length; substr cuts the last piece short where the
    // text ends.
    for (size_t at = 0; at < name.size(); at += HIGHSCORE_NAME_LEN - 1) {
        const std::string part = name.substr(at, HIGHSCORE_NAME_LEN - 1);
        SCOPED_TRACE(part);
        HIGHSCORE entry{"", 0};
        // The line is the score, one blank, the name and a newline. A failed parse ends the test
        // here, before the entry is compared.
        ASSERT_TRUE(highscore_parse_line(("1234 " + part + "\n").c_str(), &entry));
        EXPECT_EQ(entry.score, 1234);
        EXPECT_EQ(std::string(entry.name), part);
    }
}

}  // namespace
