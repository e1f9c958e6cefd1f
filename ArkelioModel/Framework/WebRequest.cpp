/*
 * Builds the body of a form post, from name=value pairs or from raw bytes, and hands it out as a
 * byte vector.
 */
#include "ArkelioModel/Framework/WebRequest.h"

namespace Solvik::Network {

void HtmlPostRequest::AddParameter(const std::string& name, const std::string& value)
{
    if (!firstParameter)
        body += "&";
    firstParameter = false;
    body += name + "=" + value;
}

void HtmlPostRequest::SetRequestRaw(const Bytes& bytes)
{
    // Both forms are set together so that they agree; no zero byte is added here.
    body.assign(bytes.begin(), bytes.end());
    raw = bytes;
}

Bytes HtmlPostRequest::FromStringToVector(const std::string& text)
{
    if (text.empty())
        return Bytes();
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

void HtmlPostRequest::TransformInCharArray()
{
    // Add all parameters before the first conversion: raw is kept once filled, and later ones
    // reach only the body.
    if (raw.empty())
        raw = FromStringToVector(body);
}

void HtmlPostRequest::GetUTF8EncodedData(Bytes* out)
{
    TransformInCharArray();
    if (out)
        *out = raw;
}

} // namespace Solvik::Network
