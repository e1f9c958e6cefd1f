/*
 * Holds ten independent texts and compares them as one value. Each setter stores its text as
 * given, with no trimming or checking, and each getter hands out a copy, so changing the result
 * leaves the model alone. Equality reads the fields directly, which makes it suited to telling
 * whether an edited set differs from a stored one.
 */
#pragma once

#include <QSharedPointer>
#include <QString>

namespace vl::model {

// The owner's contact details kept with the drive for whoever finds it.
class LostAndFoundModel
{
public:
    LostAndFoundModel() = default;
    virtual ~LostAndFoundModel() = default;

    QString getFirstName() const { return m_firstName; }
    void setFirstName(const QString& text) { m_firstName = text; }
    QString getLastName() const { return m_lastName; }
    void setLastName(const QString& text) { m_lastName = text; }
    QString getStreet() const { return m_street; }
    void setStreet(const QString& text) { m_street = text; }
    QString getZipCode() const { return m_zipCode; }
    void setZipCode(const QString& text) { m_zipCode = text; }
    QString getCity() const { return m_city; }
    void setCity(const QString& text) { m_city = text; }
    QString getEmail() const { return m_email; }
    void setEmail(const QString& text) { m_email = text; }
    QString getPhoneNumbers() const { return m_phoneNumbers; }
    void setPhoneNumbers(const QString& text) { m_phoneNumbers = text; }
    QString getState() const { return m_state; }
    void setState(const QString& text) { m_state = text; }
    QString getCountry() const { return m_country; }
    void setCountry(const QString& text) { m_country = text; }
    QString getReward() const { return m_reward; }
    void setReward(const QString& text) { m_reward = text; }

    // All ten texts equal; `other` must not be null.
    bool operator==(QSharedPointer<LostAndFoundModel> other) const
    {
        // The left side is an object and the right side a shared pointer, so write *a == b; a == b
        // on two shared pointers compares addresses. Case counts: "Bern" and "bern" differ.
        return m_firstName == other->m_firstName && m_lastName == other->m_lastName && m_street == other->m_street
            && m_zipCode == other->m_zipCode && m_city == other->m_city && m_email == other->m_email
            && m_phoneNumbers == other->m_phoneNumbers && m_state == other->m_state && m_country == other->m_country
            && m_reward == other->m_reward;
    }

private:
    // The texts start out null, and QString treats null and empty as equal. A field added here
    // must join the comparison too.
    QString m_firstName;
    QString m_lastName;
    QString m_street;
    QString m_zipCode;
    QString m_city;
    QString m_email;
    QString m_phoneNumbers;
    QString m_state;
    QString m_country;
    QString m_reward;
};

} // namespace vl::model
