/*
 * Checks that assigning a ProductInfo gives the copy its own revision and port records. Those
 * records keep their order and outlive the catalogue they came from, and assigning again, even to
 * itself, replaces the lists rather than adding to them. It also checks that
 * assignFieldsWithoutLists copies only the product's own fields. makeProduct builds the shared
 * fixture, and fieldsOf from RecordFields.h turns a product's fields into texts so they can be
 * compared in one check.
 */
#include "catalogue/UpdateTargetsInfo.h"

#include "support/JuceGTest.h"
#include "updater/catalogue/RecordFields.h"
#include <memory>

namespace
{
    const RevisionInfo* makeRevision (const char* version, const char* notes)
    {
        auto* r = new RevisionInfo();
        r->Version = version;
        r->ReleaseDate = "2026-01-02";
        r->ImageUrl = juce::String ("http://127.0.0.1/") + version + ".bin";
        r->ReleaseNotesUrl = notes;
        r->SpecialPostInstructions = "Power-cycle the pedal";
        return r;
    }

    const PortInfo* makePort (const char* name, int count)
    {
        auto* p = new PortInfo();
        p->Name = name;
        p->Count = count;
        return p;
    }

    // The fixture's ids 0x05, 0x45 and 0x20 become "5", "69" and "32" when fieldsOf writes them as
    // decimal text. Revisions are added as 1.2 then 1.4, and ports as MIDI then USB, so the order
    // checks can tell an order swap from a copy.
    ProductInfo* makeProduct()
    {
        auto* p = new ProductInfo();
        p->Name = "Tremolux";
        p->ProductID = 0x05;
        p->UpdateProductID = 0x45;
        p->FamilyID = 0x20;
        p->Brand = 2;
        p->SpecialPreInstructions = "Unplug the footswitch";
        p->Revisions.add (makeRevision ("1.2", ""));
        p->Revisions.add (makeRevision ("1.4", "http://127.0.0.1/notes"));
        p->Ports.add (makePort ("Tremolux MIDI", 1));
        p->Ports.add (makePort ("USB Audio", 2));
        return p;
    }
}

TEST (CatalogueRecords, ACopyOutlivesTheCatalogueWithEverythingInOrder)
{
    // Declared outside the inner block so that it is still alive after the catalogue is destroyed
    // at the block's end.
    ProductInfo copy;

    {
        UpdateTargetsInfo catalogue;
        catalogue.Products.add (makeProduct());
        // Copy-assigns from the stored pointer. All checks below run after the catalogue is gone,
        // so they read only what this assignment produced.
        copy = *catalogue.Products[0];
    }

    EXPECT_JSTR ("Tremolux", copy.Name);
    EXPECT_EQ (0x05, copy.ProductID);
    EXPECT_EQ (0x45, copy.UpdateProductID);
    EXPECT_EQ (0x20, copy.FamilyID);
    EXPECT_EQ (2, copy.Brand);
    EXPECT_JSTR ("Unplug the footswitch", copy.SpecialPreInstructions);

    // ASSERT rather than EXPECT, so that a wrong size stops the test before the indexed reads go
    // past the list.
    ASSERT_EQ (2, copy.Revisions.size());
    EXPECT_JSTR ("1.2", copy.Revisions[0]->Version);
    EXPECT_JSTR ("1.4", copy.Revisions[1]->Version);
    EXPECT_JSTR ("2026-01-02", copy.Revisions[1]->ReleaseDate);
    EXPECT_JSTR ("http://127.0.0.1/1.4.bin", copy.Revisions[1]->ImageUrl);
    EXPECT_JSTR ("http://127.0.0.1/notes", copy.Revisions[1]->ReleaseNotesUrl);
    EXPECT_JSTR ("Power-cycle the pedal", copy.Revisions[1]->SpecialPostInstructions);

    ASSERT_EQ (2, copy.Ports.size());
    EXPECT_JSTR ("Tremolux MIDI", copy.Ports[0]->Name);
    EXPECT_EQ (1, copy.Ports[0]->Count);
    EXPECT_JSTR ("USB Audio", copy.Ports[1]->Name);
    EXPECT_EQ (2, copy.Ports[1]->Count);
}

TEST (CatalogueRecords, CopiesShareNoRecords)
{
    std::unique_ptr<ProductInfo> original (makeProduct());
    ProductInfo copy;
    copy = *original;

    // Compares pointers, not contents: different addresses show that the records were duplicated
    // and not shared.
    EXPECT_NE (original->Revisions[0], copy.Revisions[0]);
    EXPECT_NE (original->Ports[0], copy.Ports[0]);
}

TEST (CatalogueRecords, AssigningAgainReplacesTheOldLists)
{
    std::unique_ptr<ProductInfo> original (makeProduct());
    ProductInfo copy;
    // The second assignment must leave two records, not four, and self-assignment must neither
    // empty nor double the lists.
    copy = *original;
    copy = *original;
    copy = copy;

    EXPECT_EQ (2, copy.Revisions.size());
    EXPECT_EQ (2, copy.Ports.size());
}

TEST (CatalogueRecords, FieldsAreAssignedWithoutTheLists)
{
    std::unique_ptr<ProductInfo> original (makeProduct());
    ProductInfo fields;
    // A record placed in the target beforehand shows whether the call touches the lists.
    fields.Revisions.add (makeRevision ("0.9", ""));

    fields.assignFieldsWithoutLists (*original);

    // The fields now equal the original's, while the "0.9" revision stays and no ports arrive.
    EXPECT_EQ (juce::StringArray ({ "Tremolux", "5", "69", "32", "2", "Unplug the footswitch" }), fieldsOf (fields));
    ASSERT_EQ (1, fields.Revisions.size());
    EXPECT_JSTR ("0.9", fields.Revisions[0]->Version);
    EXPECT_TRUE (fields.Ports.isEmpty());
}

TEST (CatalogueRecords, EmptyProductsAndCataloguesCopyAndDelete)
{
    // A product with no records must copy with empty lists, and an empty catalogue must be created
    // and destroyed without products.
    ProductInfo empty;
    empty.Name = "Bare";
    ProductInfo copy;
    copy = empty;
    EXPECT_JSTR ("Bare", copy.Name);
    EXPECT_TRUE (copy.Revisions.isEmpty());
    EXPECT_TRUE (copy.Ports.isEmpty());

    UpdateTargetsInfo nothing;
    EXPECT_TRUE (nothing.Products.isEmpty());
}
