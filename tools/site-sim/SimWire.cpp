/*
 * Turns simulator accounts and faults into JSON and back, so that both ends of the control line
 * share one encoding. Each text goes through Bytes on the way out and FromBytes on the way in, and
 * an account travels as an array of albums that each hold an array of pictures, in order. Line and
 * Parse do the outermost step between a JSON object and one line of text. The keys of each From
 * function must match those of its To counterpart, since a missing key reads as an empty text or
 * zero.
 */
#include "SimWire.h"

#include <sodium.h>

#include <memory>
#include <vector>

namespace simwire {

namespace {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;

Json::Value FromPicture(const SimPicture& pic) {
    Json::Value out;
    out["id"] = Bytes(pic.id);
    out["title"] = Bytes(pic.title);
    out["smallBody"] = Bytes(pic.smallBody);
    out["bigBody"] = Bytes(pic.bigBody);
    out["smallPath"] = Bytes(pic.smallPath);
    out["bigPath"] = Bytes(pic.bigPath);
    out["smallFile"] = Bytes(pic.smallFile);
    out["bigFile"] = Bytes(pic.bigFile);
    return out;
}

SimPicture ToPicture(const Json::Value& value) {
    SimPicture pic;
    pic.id = FromBytes(value["id"]);
    pic.title = FromBytes(value["title"]);
    pic.smallBody = FromBytes(value["smallBody"]);
    pic.bigBody = FromBytes(value["bigBody"]);
    pic.smallPath = FromBytes(value["smallPath"]);
    pic.bigPath = FromBytes(value["bigPath"]);
    pic.smallFile = FromBytes(value["smallFile"]);
    pic.bigFile = FromBytes(value["bigFile"]);
    return pic;
}

}  // namespace

Json::Value Bytes(const std::string& bytes) {
    // The encoded length includes a terminating zero: 5 bytes give 8 characters, so out starts at
    // 9 and is cut to 8.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), kVariant);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

std::string FromBytes(const Json::Value& value) {
    if (!value.isString()) return {};
    const std::string text = value.asString();
    // An upper bound: 8 characters get room for 9 bytes though they decode to 6 at most; length
    // brings the real size.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    // With no end pointer given, trailing characters that are not base64 fail the whole decode,
    // which then reads as an empty text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, nullptr, kVariant) != 0)
        return {};
    out.resize(length);
    return out;
}

Json::Value FromAccount(const SimAccount& account) {
    Json::Value albums(Json::arrayValue);
    for (const SimAlbum& album : account.albums) {
        Json::Value item;
        item["id"] = Bytes(album.id);
        item["name"] = Bytes(album.name);
        item["countText"] = Bytes(album.countText);
        Json::Value pictures(Json::arrayValue);
        for (const SimPicture& pic : album.pictures) pictures.append(FromPicture(pic));
        item["pictures"] = pictures;
        albums.append(item);
    }
    return albums;
}

SimAccount ToAccount(const Json::Value& value) {
    SimAccount account;
    if (!value.isArray()) return account;
    for (const Json::Value& item : value) {
        SimAlbum album;
        album.id = FromBytes(item["id"]);
        album.name = FromBytes(item["name"]);
        album.countText = FromBytes(item["countText"]);
        for (const Json::Value& pic : item["pictures"]) album.pictures.push_back(ToPicture(pic));
        account.albums.push_back(std::move(album));
    }
    return account;
}

Json::Value FromFault(const SimTargetFault& fault) {
    Json::Value out;
    // The kind travels as its number, so both programs must be built with the same enum order.
    out["kind"] = static_cast<int>(fault.kind);
    out["status"] = fault.status;
    out["retryAfter"] = fault.retryAfter;
    out["bytes"] = static_cast<Json::Int64>(fault.bytes);
    out["count"] = fault.count;
    return out;
}

SimTargetFault ToFault(const Json::Value& value) {
    SimTargetFault fault;
    fault.kind = static_cast<SimTargetFault::Kind>(value["kind"].asInt());
    fault.status = value["status"].asInt();
    fault.retryAfter = value["retryAfter"].asInt();
    fault.bytes = static_cast<long>(value["bytes"].asInt64());
    fault.count = value["count"].asInt();
    return fault;
}

std::string Line(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // Without indentation the writer puts no line breaks between members, which a protocol of one
    // object per line needs.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool Parse(const std::string& line, Json::Value& value) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(line.data(), line.data() + line.size(), &value, &errors) &&
           value.isObject();
}

}  // namespace simwire
