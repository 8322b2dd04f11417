#pragma once

#include "catalogue/RevisionInfo.h"
#include "wizard/WizardPage.h"

/** Lets the user pick the firmware revision to install, with a link to the
    picked revision's release notes. A new pick is announced by the page's
    change message. */
class SelectUpdatePage : public WizardPage,
                         public juce::ComboBox::Listener
{
public:
    using RevisionList = juce::Array<const RevisionInfo*, juce::DummyCriticalSection, 8>;

    SelectUpdatePage();
    ~SelectUpdatePage() override;

    void resized() override;

    /** Replaces the revisions offered, in the same order; a single revision is
        selected at once. The page keeps the pointers but owns no revision: the
        caller keeps them alive while the page may show them. */
    void setRevisionList (const RevisionList& list);

    /** The selected revision, or nullptr. */
    const RevisionInfo* getSelectedRevision() const;

    void comboBoxChanged (juce::ComboBox*) override;

private:
    RevisionList revisions;
    std::unique_ptr<juce::ComboBox> revisionCombo;
    std::unique_ptr<juce::Label> revisionLabel;
    std::unique_ptr<juce::HyperlinkButton> releaseNotesLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectUpdatePage)
};
