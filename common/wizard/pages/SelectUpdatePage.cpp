#include "wizard/pages/SelectUpdatePage.h"
#include "download/RequestedAddress.h"
#include "wizard/pages/OpenableWebLink.h"
#include "wizard/PageStyle.h"

SelectUpdatePage::SelectUpdatePage()
    : WizardPage ("Updates are Available", "Select a firmware version for your device")
{
    revisionCombo = PageStyle::makeChoiceBox();
    addAndMakeVisible (revisionCombo.get());
    revisionCombo->addListener (this);

    revisionLabel = PageStyle::makeLabel ("Select new version");
    addAndMakeVisible (revisionLabel.get());

    releaseNotesLink = std::make_unique<juce::HyperlinkButton> ("View release notes", juce::URL (juce::String()));
    addAndMakeVisible (releaseNotesLink.get());
    releaseNotesLink->setVisible (false);

    setSize (400, 200);
}

SelectUpdatePage::~SelectUpdatePage() = default;

void SelectUpdatePage::resized()
{
    revisionCombo->setBounds (168, 64, 192, 24);
    revisionLabel->setBounds (40, 64, 128, 24);
    releaseNotesLink->setBounds (32, 104, 150, 24);
}

void SelectUpdatePage::setRevisionList (const RevisionList& list)
{
    revisions.clearQuick();
    revisions.minimiseStorageOverheads();
    revisionCombo->clear (juce::sendNotificationAsync);

    for (const auto* revision : list)
    {
        jassert (revision != nullptr);

        if (revision != nullptr)
            revisions.add (revision);
    }

    for (int i = 0; i < revisions.size(); ++i)
    {
        const auto& revision = *revisions.getUnchecked (i);
        revisionCombo->addItem (revision.Version + " (" + revision.ReleaseDate + ")", i + 1);
    }

    if (revisionCombo->getNumItems() == 1)
        revisionCombo->setSelectedItemIndex (0, juce::sendNotificationAsync);
}

const RevisionInfo* SelectUpdatePage::getSelectedRevision() const
{
    const int index = revisionCombo->getSelectedItemIndex();

    if (index < 0)
        return nullptr;

    return revisions[index];
}

void SelectUpdatePage::comboBoxChanged (juce::ComboBox* box)
{
    if (box != revisionCombo.get())
        return;

    sendChangeMessage();

    const auto* revision = getSelectedRevision();
    const auto notesUrl = revision != nullptr ? revision->ReleaseNotesUrl : juce::String();

    // The address comes from the catalogue; an address that is not a plain
    // web link is neither shown nor kept, so no click can hand it to the system.
    const bool openable = isOpenableWebLink (notesUrl);

    if (revision != nullptr)
    {
        // The link opens the text a parsed URL would give, made without JUCE's
        // parse (its time grows with the square of the address's length), and
        // shows the same tooltip.
        const auto address = openable ? notesUrl : juce::String();
        releaseNotesLink->setURL (juce::URL::createWithoutParsing (RequestedAddress::of (address)));
        releaseNotesLink->setTooltip (RequestedAddress::withoutQuery (address));
    }

    releaseNotesLink->setVisible (openable);
}
