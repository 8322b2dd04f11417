// The pages where the user chooses: their items, their selection and the
// change messages through which the controller learns of a choice.

#include "support/MessageLoop.h"
#include "updater/wizard/pages/PageTestSupport.h"
#include "wizard/pages/ConfirmPage.h"
#include "wizard/pages/SelectDevicePage.h"
#include "wizard/pages/SelectUpdatePage.h"
#include "wizard/pages/SelectVersionFilterPage.h"

#include <gtest/gtest.h>

using PageTestSupport::ChangeCounter;
using PageTestSupport::onlyChild;

namespace
{
// Item texts and IDs in item order, compared as a whole against expectations.
struct ComboItems
{
    juce::StringArray texts;
    juce::Array<int> ids;
};

// Items are read by index, not by ID.
ComboItems itemsOf (juce::ComboBox& box)
{
    ComboItems items;

    for (int i = 0; i < box.getNumItems(); ++i)
    {
        items.texts.add (box.getItemText (i));
        items.ids.add (box.getItemId (i));
    }

    return items;
}

/** The user picks the item at index, as the combo box's menu does. */
void pick (juce::ComboBox& box, int index)
{
    // Selecting by the ID of the item at that index, with an asynchronous notification, makes the
    // change arrive only at the next dispatchPending. Picking the item already selected sends no
    // change.
    box.setSelectedId (box.getItemId (index), juce::sendNotificationAsync);
}
} // namespace

//==============================================================================
struct NamesCase
{
    // changeMessages is the count expected once pending messages have been dispatched.
    const char* name;
    std::vector<const char*> names;   // no JUCE type: gtest never frees its parameters
    int selectedIndex;
    const char* shownText;
    int changeMessages;
};

class DevicePageNames : public testing::TestWithParam<NamesCase> {};

// A single name is selected at once and announced once; no names, or several, leave the index at
// -1 with nothing announced. shown picks the text the box actually displays: the no-choices text
// when empty, the nothing-selected text when no ID is set, otherwise the selected item.
TEST_P (DevicePageNames, ListsNamesAndSelectsOnlyASingleOne)
{
    const auto& c = GetParam();
    SelectDevicePage page;
    ChangeCounter changes (page);
    auto& combo = onlyChild<juce::ComboBox> (page);

    const juce::StringArray names (c.names.data(), (int) c.names.size());
    page.setDeviceNames (names);
    EXPECT_EQ (page.getSelectedDeviceIndex(), c.selectedIndex);

    const auto items = itemsOf (combo);
    EXPECT_EQ (items.texts, names);

    // IDs run from 1 because JUCE reserves 0 for "nothing selected": the name at index i has ID i
    // + 1.
    for (int i = 0; i < items.ids.size(); ++i)
        EXPECT_EQ (items.ids[i], i + 1);

    EXPECT_EQ (changes.count, 0);   // the combo box announces asynchronously
    dispatchPending();
    EXPECT_EQ (changes.count, c.changeMessages);

    const auto shown = combo.getNumItems() == 0 ? combo.getTextWhenNoChoicesAvailable()
                     : combo.getSelectedId() == 0 ? combo.getTextWhenNothingSelected()
                     : combo.getText();
    EXPECT_EQ (shown, c.shownText);
}

INSTANTIATE_TEST_SUITE_P (Cases, DevicePageNames, testing::Values (
    NamesCase { "None",  {},                                   -1, "(no choices)",  0 },
    NamesCase { "One",   { "Pedal A 1.02" },                    0, "Pedal A 1.02",  1 },
    NamesCase { "Three", { "Pedal A", "Pedal B", "Pedal C" },  -1, "(select)",      0 }),
    [] (const testing::TestParamInfo<NamesCase>& info) { return std::string (info.param.name); });

TEST (DevicePage, EachNewPickSendsOneChangeMessage)
{
    SelectDevicePage page;
    ChangeCounter changes (page);
    auto& combo = onlyChild<juce::ComboBox> (page);
    page.setDeviceNames ({ "Pedal A", "Pedal B", "Pedal C" });
    dispatchPending();

    pick (combo, 2);
    dispatchPending();
    EXPECT_EQ (page.getSelectedDeviceIndex(), 2);
    EXPECT_EQ (changes.count, 1);

    pick (combo, 2);   // the same name again: no change
    dispatchPending();
    EXPECT_EQ (changes.count, 1);

    pick (combo, 0);
    dispatchPending();
    EXPECT_EQ (page.getSelectedDeviceIndex(), 0);
    EXPECT_EQ (changes.count, 2);
}

// New names replace the old ones; the IDs start again at 1, the selection is cleared, and the
// clearing is announced like a pick.
TEST (DevicePage, NewNamesDropTheSelectionAndRestartTheIds)
{
    SelectDevicePage page;
    ChangeCounter changes (page);
    auto& combo = onlyChild<juce::ComboBox> (page);
    page.setDeviceNames ({ "Pedal A", "Pedal B" });
    pick (combo, 1);
    dispatchPending();
    ASSERT_EQ (changes.count, 1);

    page.setDeviceNames ({ "Pedal C", "Pedal D" });
    EXPECT_EQ (page.getSelectedDeviceIndex(), -1);
    EXPECT_EQ (itemsOf (combo).ids, juce::Array<int> ({ 1, 2 }));
    dispatchPending();
    EXPECT_EQ (changes.count, 2);   // dropping a selection is a change too
}

//==============================================================================
TEST (VersionFilterPage, StartsOnLatestAndEveryClickIsAnnounced)
{
    // The two toggles share radio group 1; the first child is the latest-only choice, the second
    // is all versions.
    SelectVersionFilterPage page;
    ChangeCounter changes (page);
    auto toggles = childrenOfType<juce::ToggleButton> (page);
    ASSERT_EQ (toggles.size(), 2u);
    auto& latest = *toggles[0];
    auto& all = *toggles[1];

    EXPECT_TRUE (page.onlyLatestVersion());
    EXPECT_EQ (latest.getRadioGroupId(), 1);
    EXPECT_EQ (all.getRadioGroupId(), 1);

    all.triggerClick();
    dispatchPending();
    EXPECT_FALSE (page.onlyLatestVersion());
    EXPECT_TRUE (all.getToggleState());
    EXPECT_EQ (changes.count, 1);

    // The choice that is already on stays on, and the click is still announced.
    all.triggerClick();
    dispatchPending();
    EXPECT_TRUE (all.getToggleState());
    EXPECT_EQ (changes.count, 2);

    latest.triggerClick();
    dispatchPending();
    EXPECT_TRUE (page.onlyLatestVersion());
    EXPECT_FALSE (all.getToggleState());
    EXPECT_EQ (changes.count, 3);
}

//==============================================================================
TEST (ConfirmPage, EachClickOnTheAcknowledgementIsAnnounced)
{
    // Each click flips the acknowledgement and sends one change message; the summary editor takes
    // and returns its text unchanged.
    ConfirmPage page;
    ChangeCounter changes (page);
    EXPECT_FALSE (page.acknowledgeToggle->getToggleState());

    page.acknowledgeToggle->triggerClick();
    dispatchPending();
    EXPECT_TRUE (page.acknowledgeToggle->getToggleState());
    EXPECT_EQ (changes.count, 1);

    page.acknowledgeToggle->triggerClick();
    dispatchPending();
    EXPECT_FALSE (page.acknowledgeToggle->getToggleState());
    EXPECT_EQ (changes.count, 2);

    page.summaryEditor->setText ("Are you sure?", true);
    EXPECT_EQ (page.summaryEditor->getText(), "Are you sure?");
}

//==============================================================================
namespace
{
// Builds RevisionInfo objects held by owned, while list holds the same pointers in the same order.
// Release dates are one day apart in list order, so every item text is distinct.
struct Revisions
{
    Revisions (std::initializer_list<std::pair<const char*, const char*>> versionsAndNotes)
    {
        int day = 1;

        for (auto& [version, notes] : versionsAndNotes)
        {
            auto* r = owned.add (new RevisionInfo());
            r->Version = version;
            r->ReleaseDate = "2011-03-0" + juce::String (day++);
            r->ReleaseNotesUrl = notes;
            list.add (r);
        }
    }

    // owned must outlive any page given list, as the tests compare the page's selection with these
    // pointers.
    juce::OwnedArray<RevisionInfo> owned;
    SelectUpdatePage::RevisionList list;
};

juce::HyperlinkButton& linkOf (SelectUpdatePage& page)
{
    return onlyChild<juce::HyperlinkButton> (page);
}
} // namespace

// Each item reads "version (date)" with IDs 1 to n in list order. With several revisions none is
// selected and the link stays hidden.
TEST (RevisionPage, ItemsShowVersionAndDateWithIdsInListOrder)
{
    SelectUpdatePage page;
    Revisions revisions { { "1.02", "" }, { "1.10", "" }, { "2.00", "" } };
    page.setRevisionList (revisions.list);

    const auto items = itemsOf (onlyChild<juce::ComboBox> (page));
    EXPECT_EQ (items.texts, juce::StringArray ({ "1.02 (2011-03-01)", "1.10 (2011-03-02)", "2.00 (2011-03-03)" }));
    EXPECT_EQ (items.ids, juce::Array<int> ({ 1, 2, 3 }));

    dispatchPending();
    EXPECT_EQ (page.getSelectedRevision(), nullptr);
    EXPECT_FALSE (linkOf (page).isVisible());
}

// One revision is selected at once, but the link appears only after the combo box's announcement
// is dispatched; both its address and its tooltip are the release notes address.
TEST (RevisionPage, ASingleRevisionIsSelectedAndAnnounced)
{
    SelectUpdatePage page;
    ChangeCounter changes (page);
    Revisions revisions { { "2.00", "http://updates.example.test/notes/2.00.html" } };

    page.setRevisionList (revisions.list);
    EXPECT_EQ (page.getSelectedRevision(), revisions.owned[0]);
    EXPECT_FALSE (linkOf (page).isVisible());   // follows the combo box's announcement

    dispatchPending();
    EXPECT_EQ (changes.count, 1);
    EXPECT_TRUE (linkOf (page).isVisible());
    EXPECT_EQ (linkOf (page).getURL().toString (true), "http://updates.example.test/notes/2.00.html");
    EXPECT_EQ (linkOf (page).getTooltip(), "http://updates.example.test/notes/2.00.html");
}

// An empty list gives no items, no selection and no link.
TEST (RevisionPage, AnEmptyListOffersNoChoice)
{
    SelectUpdatePage page;
    page.setRevisionList ({});
    dispatchPending();

    auto& combo = onlyChild<juce::ComboBox> (page);
    EXPECT_EQ (combo.getNumItems(), 0);
    EXPECT_EQ (page.getSelectedRevision(), nullptr);
    EXPECT_FALSE (linkOf (page).isVisible());
}

// The link is shown for a plain web address and hidden for empty notes. Four picks that each
// change the selection give four change messages.
TEST (RevisionPage, TheLinkFollowsThePickedRevision)
{
    SelectUpdatePage page;
    ChangeCounter changes (page);
    auto& combo = onlyChild<juce::ComboBox> (page);
    Revisions revisions { { "1.00", "https://updates.example.test/notes?v=1.00&lang=en" },
                          { "1.10", "" },
                          { "1.20", "http://updates.example.test/$(reboot)" } };
    page.setRevisionList (revisions.list);
    dispatchPending();

    pick (combo, 0);
    dispatchPending();
    EXPECT_EQ (page.getSelectedRevision(), revisions.owned[0]);
    EXPECT_TRUE (linkOf (page).isVisible());

    pick (combo, 1);   // no notes: no link
    dispatchPending();
    EXPECT_EQ (page.getSelectedRevision(), revisions.owned[1]);
    EXPECT_FALSE (linkOf (page).isVisible());

    pick (combo, 0);
    dispatchPending();
    ASSERT_TRUE (linkOf (page).isVisible());

    pick (combo, 2);   // not a plain web address: neither shown nor kept
    dispatchPending();
    EXPECT_FALSE (linkOf (page).isVisible());
    EXPECT_TRUE (linkOf (page).getURL().isEmpty());
    EXPECT_EQ (changes.count, 4);

    // Refilling drops the selection and, once announced, the link.
    pick (combo, 0);
    dispatchPending();
    ASSERT_TRUE (linkOf (page).isVisible());
    page.setRevisionList (revisions.list);
    EXPECT_EQ (page.getSelectedRevision(), nullptr);
    dispatchPending();
    EXPECT_FALSE (linkOf (page).isVisible());
}

// The expected address and tooltip come from juce::URL itself, so the link must show exactly what
// parsing the text gives, even for odd queries and fragments. The tooltip is the form without GET
// parameters.
TEST (RevisionPage, TheLinkOpensAndShowsWhatTheParsedAddressWould)
{
    const char* const addresses[] = {
        "https://updates.example.test/notes?v=1.00&lang=en",
        "http://updates.example.test/n.php?rev=1.02&&lang&x=a+b%2B%C3%A9#top",
        "http://updates.example.test/notes%20for%201.02.pdf#p=2&q",
        "http://updates.example.test/a?b?c=d=e&f=#",
    };

    for (const auto* address : addresses)
    {
        SelectUpdatePage page;
        Revisions revisions { { "1.00", address } };
        page.setRevisionList (revisions.list);
        dispatchPending();

        const juce::URL parsed (address);
        auto& link = linkOf (page);
        ASSERT_TRUE (link.isVisible()) << address;
        EXPECT_EQ (link.getURL().toString (true), parsed.toString (true)) << address;   // what a click opens
        EXPECT_EQ (link.getTooltip(), parsed.toString (false)) << address;
        EXPECT_TRUE (link.getURL().isWellFormed()) << address;
    }
}

// The page keeps its own copy of the list: clearing the caller's list afterwards leaves every item
// pickable. The selection is read without dispatching, so it comes straight from the combo box,
// not from an announcement.
TEST (RevisionPage, KeepsItsOwnCopyOfTheList)
{
    SelectUpdatePage page;
    Revisions revisions { { "1.00", "" }, { "1.10", "" } };
    auto list = revisions.list;
    page.setRevisionList (list);
    list.clear();

    pick (onlyChild<juce::ComboBox> (page), 1);
    EXPECT_EQ (page.getSelectedRevision(), revisions.owned[1]);
}
