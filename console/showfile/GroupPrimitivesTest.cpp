/*
 * Runs the group primitives against an in-memory show and checks three things together: the
 * returned index or flag, the records left in the table, and whether the change was announced.
 * Recorded posts and the modified mark build up across calls, so a test that checks a second call
 * first starts the recording again and clears the mark.
 */
#include "console/showfile/GroupPrimitives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/records/ConsoleMessagesTestSupport.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"

namespace {

using namespace showfile_test;
using console_test::g_posted;

class GroupPrimitives : public ::testing::Test {
protected:
    void SetUp() override
    {
        console_test::StartRecordingPosts();
        m_show->notifyWindow.store(&m_window);
    }
    void TearDown() override { console_test::StopRecordingPosts(); }

    // Sets one member and one level besides the name, so a test can see that more than the name
    // was copied.
    static GroupRecord Group(const char* name)
    {
        GroupRecord group{};
        SetText(group.name, name);
        group.members[3] = 1;
        group.levels[3] = 200;
        return group;
    }
    // Writes the table directly instead of calling AddGroup, so the setup neither posts a message
    // nor marks the show.
    void SetGroups(std::initializer_list<const char*> names)
    {
        int i = 0;
        for (const char* name : names)
            m_show->groups[i++] = Group(name);
        m_show->groupCount = i;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_show->groupCount; ++i)
            names.emplace_back(m_show->groups[i].name);
        return names;
    }
    // Demands exactly one post, so a primitive that announced its change twice would fail as
    // surely as one that stayed silent.
    bool ToldTheShowChanged() const
    {
        return g_posted.size() == 1 && g_posted[0].window == &m_window &&
               g_posted[0].wParam == CONSOLE_CMD_DATA_CHANGED && g_posted[0].lParam == 1 &&
               m_show->modified.load() == 1;
    }
    bool ChangedNothing() const { return g_posted.empty() && m_show->modified.load() == 0; }

    int m_window = 0;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
};

TEST_F(GroupPrimitives, AnAddedGroupGoesAtTheEndAndTheShowIsTold)
{
    SetGroups({"front", "back"});
    EXPECT_EQ(AddGroup(*m_show, Group("side")), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"front", "back", "side"}));
    EXPECT_EQ(m_show->groups[2].levels[3], 200);
    EXPECT_TRUE(ToldTheShowChanged());
}

// The 512th group is taken, the 513th refused with the table as it was.
TEST_F(GroupPrimitives, TheTableTakes512GroupsAndRefusesThe513th)
{
    // Only the count is set; the records before the last slot stay empty, because AddGroup looks
    // at the count alone. The add then fills slot 511, the last one.
    m_show->groupCount = MAX_GROUPS - 1;
    EXPECT_EQ(AddGroup(*m_show, Group("last")), MAX_GROUPS - 1);
    // Clears the traces of the successful add, so that ChangedNothing speaks for the refused one
    // alone.
    console_test::StartRecordingPosts();
    m_show->modified.store(0);
    EXPECT_EQ(AddGroup(*m_show, Group("one too many")), -1);
    EXPECT_EQ(m_show->groupCount, MAX_GROUPS);
    EXPECT_STREQ(m_show->groups[MAX_GROUPS - 1].name, "last");
    EXPECT_TRUE(ChangedNothing());
}

TEST_F(GroupPrimitives, ReplaceAndDeleteActOnlyOnGroupsOfTheTable)
{
    struct Row {
        const char* name;
        int index;
        int replaced;
        bool deleted;
    };
    // With three groups, index 2 is the last valid one and 3 the first past the count. A
    // successful replace returns the index itself, hence 0 and 2 in the third column.
    const Row rows[] = {
        {"First", 0, 0, true}, {"Last", 2, 2, true}, {"PastTheCount", 3, -1, false}, {"Negative", -1, -1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetGroups({"a", "b", "c"});
        console_test::StartRecordingPosts();
        m_show->modified.store(0);
        EXPECT_EQ(ReplaceGroup(*m_show, row.index, Group("new")), row.replaced);
        EXPECT_EQ(row.replaced >= 0 ? ToldTheShowChanged() : ChangedNothing(), true);
        // Restores the three groups, so the delete is tested on a full set whatever the replace
        // did.
        SetGroups({"a", "b", "c"});
        console_test::StartRecordingPosts();
        m_show->modified.store(0);
        EXPECT_EQ(DeleteGroup(*m_show, row.index), row.deleted);
        EXPECT_EQ(m_show->groupCount, row.deleted ? 2 : 3);
        EXPECT_EQ(row.deleted ? ToldTheShowChanged() : ChangedNothing(), true);
    }
}

TEST_F(GroupPrimitives, DeletingMovesTheLaterGroupsDownAndZeroesTheFreedSlot)
{
    SetGroups({"a", "b", "c"});
    ASSERT_TRUE(DeleteGroup(*m_show, 0));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c"}));
    const GroupRecord zero{};
    // The freed slot held "c" before the move; without the zeroing a second copy of it would
    // remain past the count.
    EXPECT_EQ(std::memcmp(&m_show->groups[2], &zero, sizeof zero), 0);
}

// A list item keeps its group's address: once the table shrank, an address past the count (or
// outside the table) names no group.
TEST_F(GroupPrimitives, AnAddressNamesAGroupOnlyWhileItIsInsideTheCount)
{
    SetGroups({"a", "b", "c"});
    const GroupRecord* third = &m_show->groups[2];
    EXPECT_EQ(GroupIndexOf(*m_show, third), 2);
    // The pointer still aims at slot 2 of the same array, but the count is now 2, so the index
    // found from the address is no longer a group.
    DeleteGroup(*m_show, 0);
    EXPECT_EQ(GroupIndexOf(*m_show, third), -1);
    const GroupRecord elsewhere{};
    EXPECT_EQ(GroupIndexOf(*m_show, &elsewhere), -1);
    EXPECT_EQ(GroupIndexOf(*m_show, nullptr), -1);
}

}  // namespace
