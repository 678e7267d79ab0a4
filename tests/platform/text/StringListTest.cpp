/*
 * Checks a list of strings that reports its changes to a handler and converts itself to and from
 * line text and delimited text. The fixture's handler stores the list's text at each call, so the
 * recorded entries show both how often it ran and what state it saw. Update blocks nest and delay
 * the call until the outermost one ends.
 */
#include "platform/Errors.h"
#include "platform/StringList.h"

#include <gtest/gtest.h>

using namespace quenza;
using namespace Qt::StringLiterals;

namespace {

// A list whose change handler records the list's text at every notification, as a dataset that
// keeps its command text equal to its query lines does.
class NotifyingList : public testing::Test {
protected:
    void SetUp() override {
        list.setOnChange([this] { seen.append(list.text()); });
    }
    StringList list;
    QStringList seen;
};

TEST_F(NotifyingList, EverySingleChangeNotifiesWithTheNewText) {
    // Each of the six calls must leave one entry, taken after the change; the last is empty
    // because clear() has already run.
    list.add(u"Select *"_s);
    list.add(u"from   NM_COTRA"_s);
    list.set(1, u"from GN_EMPRE"_s);
    list.insert(0, u"--"_s);
    list.removeAt(0);
    list.clear();
    EXPECT_EQ(seen,
              QStringList({u"Select *\r\n"_s, u"Select *\r\nfrom   NM_COTRA\r\n"_s, u"Select *\r\nfrom GN_EMPRE\r\n"_s,
                           u"--\r\nSelect *\r\nfrom GN_EMPRE\r\n"_s, u"Select *\r\nfrom GN_EMPRE\r\n"_s, QString()}));
}

TEST_F(NotifyingList, ClearingAnEmptyListIsNoChange) {
    list.clear();
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(NotifyingList, ReplacingTheWholeListNotifiesOnce) {
    list.setText(u"a\r\nb\r\n"_s);
    list.setCommaText(u"x,\"y z\""_s);
    list.assign({u"1"_s});
    StringList other{u"p"_s, u"q"_s};
    // Assigning another list replaces the lines but keeps this list's own handler, which is why a
    // fourth entry appears.
    list = other;
    EXPECT_EQ(seen, QStringList({u"a\r\nb\r\n"_s, u"x\r\ny z\r\n"_s, u"1\r\n"_s, u"p\r\nq\r\n"_s}));
}

TEST_F(NotifyingList, UpdateHoldsNotificationsBackUntilTheOutermostEnd) {
    {
        StringList::UpdateBlock outer(list);
        list.clear();
        list.add(u"a"_s);
        // Nests a second level inside the block. Its endUpdate() leaves the outer level open, so
        // nothing is reported until outer is destroyed, and then three changes give one entry.
        list.beginUpdate();
        list.add(u"b"_s);
        list.endUpdate();
        EXPECT_TRUE(seen.isEmpty());
    }
    EXPECT_EQ(seen, QStringList({u"a\r\nb\r\n"_s}));
    { StringList::UpdateBlock nothingChanges(list); }
    // A block without changes inside it adds no notification.
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(NotifyingList, CopiesCarryTheLinesButNotTheHandler) {
    list.add(u"a"_s);
    StringList copy(list);
    copy.add(u"b"_s);
    // The one entry comes from the add made before copying; the change to the copy reaches no
    // handler.
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(copy.lines(), QStringList({u"a"_s, u"b"_s}));
}

TEST(StringList, IndexOutsideTheListRaises) {
    StringList list{u"a"_s};
    EXPECT_THROW(list.at(1), Error);
    EXPECT_THROW(list.set(-1, u"x"_s), Error);
    EXPECT_THROW(list.removeAt(1), Error);
    // Inserting may use an index equal to the size, which appends, so in a list of one item 2 is
    // the first bad index and 1 works below.
    EXPECT_THROW(list.insert(2, u"x"_s), Error);
    list.insert(1, u"b"_s);
    try {
        list.at(5);
        FAIL() << "no error";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), u"List index out of bounds (5)"_s);
    }
}

TEST(StringList, DelimitedTextFollowsTheListsRules) {
    StringList list;
    list.setDelimiter(u'/');
    list.setDelimitedText(u"/NOMINA ENERO/X"_s);
    EXPECT_EQ(list.lines(), QStringList({QString(), u"NOMINA"_s, u"ENERO"_s, u"X"_s}));
    list.setStrictDelimiter(true);
    // The new rule acts on the next parse, so the same text is set again and now gives three
    // pieces.
    list.setDelimitedText(u"/NOMINA ENERO/X"_s);
    EXPECT_EQ(list.lines(), QStringList({QString(), u"NOMINA ENERO"_s, u"X"_s}));
    EXPECT_EQ(list.delimitedText(), u"/NOMINA ENERO/X"_s);
    // The comma form keeps its own rules whatever the list is set to, so the blank is quoted here
    // though the strict / form leaves it bare.
    EXPECT_EQ(list.commaText(), u",\"NOMINA ENERO\",X"_s);
}

TEST(StringList, IndexOfIgnoresLetterCase) {
    const StringList list{u"01"_s, u"Empresa"_s};
    EXPECT_EQ(list.indexOf(u"EMPRESA"_s), 1);
    EXPECT_EQ(list.indexOf(u"02"_s), -1);
}

} // namespace
