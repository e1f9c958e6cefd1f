/*
 * Copies the owner details from a successful answer into the model by walking a table that pairs
 * element names with setters. Without a "success" element inside "as_xml" the model is not
 * touched.
 */
#include "parser/LostAndFoundParser.h"

#include "core/XmlDocument.h"
#include "model/LostAndFoundModel.h"

#include <QDomDocument>
#include <QDomElement>

namespace vl::parser {

void LostAndFoundParser::load(const QString& xml, QSharedPointer<vl::model::LostAndFoundModel> model)
{
    using Model = vl::model::LostAndFoundModel;
    // Pairs an element name with the setter that receives its text; a further detail needs one
    // more row in the table and no other change, provided its setter has this signature.
    struct Field {
        const char* element;
        void (Model::*set)(const QString&);
    };
    static const Field fields[] = {
        { "USER_FIRST_NAME", &Model::setFirstName },
        { "USER_LAST_NAME", &Model::setLastName },
        { "USER_ADRESS", &Model::setStreet },
        { "USER_ZIPCODE", &Model::setZipCode },
        { "USER_CITY", &Model::setCity },
        { "USER_COUNTRY", &Model::setCountry },
        { "USER_STATE", &Model::setState },
        { "USER_EMAIL", &Model::setEmail },
        { "USER_PHONENUM", &Model::setPhoneNumbers },
        { "USER_MORE_INFO", &Model::setReward },
    };

    if (!model)
        return;
    const QDomDocument document = vl::core::parseXmlOrEmpty(xml);
    const QDomElement success
        = document.firstChildElement(QStringLiteral("as_xml")).firstChildElement(QStringLiteral("success"));
    if (success.isNull())
        return;
    for (const Field& field : fields) {
        const QDomElement element = success.firstChildElement(QLatin1String(field.element));
        // An element that is present but empty does overwrite, clearing the old value.
        if (!element.isNull())
            (model.data()->*field.set)(element.text());
    }
}

} // namespace vl::parser
