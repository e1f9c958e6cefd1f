/*
 * Checks how LostAndFoundParser copies the fields of an answer into an existing model. The model
 * is filled with old values first, because the rule under test is that a field changes only when
 * its element stands at the expected place, directly under success in as_xml. Anything else, from
 * a wrong root to broken XML, leaves the model as it was.
 */
#include "parser/LostAndFoundParser.h"

#include "model/LostAndFoundModel.h"

#include <gtest/gtest.h>

using vl::model::LostAndFoundModel;
using vl::parser::LostAndFoundParser;

namespace {

// Gives the model recognisable old values, so a test can tell a field that was kept from one that
// was emptied.
QSharedPointer<LostAndFoundModel> filledModel()
{
    auto model = QSharedPointer<LostAndFoundModel>::create();
    model->setFirstName("old first");
    model->setStreet("old street");
    model->setCity("old city");
    model->setEmail("old@mail");
    model->setReward("old reward");
    return model;
}

} // namespace

TEST(LostAndFoundParser, AllTenFieldsAreRead)
{
    auto model = filledModel();
    // The street element is spelt USER_ADRESS, with one D, and must stay so to be found. An
    // attribute on the root does no harm.
    LostAndFoundParser::load(
        "<as_xml a=\"1\"><success><USER_FIRST_NAME>Ann</USER_FIRST_NAME><USER_LAST_NAME>Lee</USER_LAST_NAME>"
        "<USER_ADRESS>1 Road</USER_ADRESS><USER_ZIPCODE>75001</USER_ZIPCODE><USER_CITY>Paris</USER_CITY>"
        "<USER_COUNTRY>FR</USER_COUNTRY><USER_STATE>IDF</USER_STATE><USER_EMAIL>a@b.c</USER_EMAIL>"
        "<USER_PHONENUM>0102</USER_PHONENUM><USER_MORE_INFO></USER_MORE_INFO></success></as_xml>",
        model);
    EXPECT_EQ(model->getFirstName(), "Ann");
    EXPECT_EQ(model->getLastName(), "Lee");
    EXPECT_EQ(model->getStreet(), "1 Road");
    EXPECT_EQ(model->getZipCode(), "75001");
    EXPECT_EQ(model->getCity(), "Paris");
    EXPECT_EQ(model->getCountry(), "FR");
    EXPECT_EQ(model->getState(), "IDF");
    EXPECT_EQ(model->getEmail(), "a@b.c");
    EXPECT_EQ(model->getPhoneNumbers(), "0102");
    // An element without text overwrites the old reward, while an absent element would have kept
    // it.
    EXPECT_EQ(model->getReward(), ""); // present but empty
}

TEST(LostAndFoundParser, AbsentOrMisplacedElementsKeepTheirFields)
{
    struct Case {
        const char* name;
        const char* answer;
        const char* city;
        const char* street;
    };
    // Of two equal elements the first one counts. In the truncated case the city text has begun,
    // but the document is not well formed, so not even that part is taken.
    const Case cases[] = {
        { "partial", "<as_xml><success><USER_CITY>Lyon</USER_CITY><USER_EMAIL>n@m</USER_EMAIL></success></as_xml>",
            "Lyon", "old street" },
        { "misspelt street", "<as_xml><success><USER_ADDRESS>x</USER_ADDRESS></success></as_xml>", "old city",
            "old street" },
        { "first of two", "<as_xml><success><USER_CITY>A</USER_CITY><USER_CITY>B</USER_CITY></success></as_xml>", "A",
            "old street" },
        { "nested too deep", "<as_xml><success><x><USER_CITY>Deep</USER_CITY></x></success></as_xml>", "old city",
            "old street" },
        { "error answer", "<as_xml><status>FAILED</status></as_xml>", "old city", "old street" },
        { "other root", "<success><USER_CITY>Z</USER_CITY></success>", "old city", "old street" },
        { "empty", "", "old city", "old street" },
        { "truncated", "<as_xml><success><USER_CITY>Cut", "old city", "old street" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case keeps the result of one answer from passing as the kept value
        // of the next.
        auto model = filledModel();
        LostAndFoundParser::load(QString::fromUtf8(c.answer), model);
        EXPECT_EQ(model->getCity(), QString::fromUtf8(c.city));
        EXPECT_EQ(model->getStreet(), QString::fromUtf8(c.street));
        // No answer here holds a first name, so this field must survive every case, including
        // those that do change the city.
        EXPECT_EQ(model->getFirstName(), "old first");
    }
}
