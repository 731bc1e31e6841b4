/*
 * Builds a complete serialized file in memory for a chosen format version and byte order. The Add
 * and Map calls only queue objects, externals, scripts and pointer targets, so they all have to
 * come before Build. Build turns the queued objects into bytes, groups them into type entries,
 * lays out the data area, emits the metadata and joins the parts behind a 20-byte header. It
 * stores the produced bytes and script indices back in the queue, so it changes the writer.
 * WriteFile sends the result to disk, and the patch functions overwrite numbers in finished bytes.
 */
#include "Testing/SerializedWriter/SerializedFileWriter.h"
#include <cstdio>
#include <cstring>
#include <utility>
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"

namespace serializedwriter
{
    namespace
    {
        // Bytes in the file's byte order; Align counts from the given origin.
        struct Out
        {
            explicit Out(bool big) : bigEndian(big) {}
            std::vector<uint8_t> bytes;
            bool bigEndian;

            void U8(uint8_t v) { bytes.push_back(v); }
            void Value(uint64_t v, int size)
            {
                for (int i = 0; i < size; ++i)
                {
                    // The shift selects the next byte to store. For 0x01020304 with size 4,
                    // big-endian shifts by 24, 16, 8, 0 and gives 01 02 03 04; little-endian
                    // shifts by 0, 8, 16, 24 and gives 04 03 02 01.
                    int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
                    U8(uint8_t(v >> shift));
                }
            }
            void U16(uint16_t v) { Value(v, 2); }
            void U32(uint32_t v) { Value(v, 4); }
            void U64(uint64_t v) { Value(v, 8); }
            void Str(const std::string& s)
            {
                // No length is stored: the zero byte is the only end mark, so the text itself must
                // not contain one.
                bytes.insert(bytes.end(), s.begin(), s.end());
                U8(0);
            }
            void Raw(const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); }
            void Align(size_t origin)
            {
                // Five bytes past the origin get three zeros, and an aligned position gets none.
                // The origin must not lie beyond the current end, because the subtraction is
                // unsigned.
                while ((bytes.size() - origin) % 4 != 0)
                    U8(0);
            }
        };

        // Pointers written while the file is built: the writer's own table.
        class WriterPersistence : public ObjectPersistenceInterface
        {
        public:
            // Holds a reference to the table and a borrowed pointer to the previous persistence,
            // so both must outlive this object. Build declares the table in an outer scope for
            // that reason.
            WriterPersistence(const std::unordered_map<int32_t, SerializedObjectIdentifier>& table, ObjectPersistenceInterface* previous)
                : m_Table(table), m_Previous(previous) {}

            // Requests other than InstanceIDToFileAndPathID are passed on to the previous
            // persistence; without one they answer null, false or zero, or do nothing.
            Object* ReadObject(int32_t id) override { return m_Previous ? m_Previous->ReadObject(id) : nullptr; }
            Object* LoadObjectThreaded(int32_t id) override { return m_Previous ? m_Previous->LoadObjectThreaded(id) : nullptr; }
            Object* FindObjectReadButNotIntegrated(int32_t id) override
            {
                return m_Previous ? m_Previous->FindObjectReadButNotIntegrated(id) : nullptr;
            }
            bool IsInstanceIDLoadable(int32_t id) override { return m_Previous && m_Previous->IsInstanceIDLoadable(id); }
            bool InstanceIDToFileAndPathID(int32_t id, SerializedObjectIdentifier& out) override
            {
                // The previous persistence is not asked here. Its answer would be in terms of
                // other files, while a written pointer needs a file id that counts this file's
                // externals. An object missing from the table gives false and leaves out
                // unchanged.
                auto found = m_Table.find(id);
                if (found == m_Table.end())
                    return false;
                out = found->second;
                return true;
            }
            int32_t FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier) override
            {
                return m_Previous ? m_Previous->FileAndPathIDToInstanceID(identifier) : 0;
            }
            void MakeObjectUnpersistent(int32_t id, int mode) override
            {
                if (m_Previous)
                    m_Previous->MakeObjectUnpersistent(id, mode);
            }
            int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID) override
            {
                return m_Previous ? m_Previous->GetInstanceIDFromPathAndLocalID(path, localID) : 0;
            }
            bool LoadPreloadedObjectsAndFile(Object* preload, const char* path) override
            {
                return m_Previous && m_Previous->LoadPreloadedObjectsAndFile(preload, path);
            }

        private:
            const std::unordered_map<int32_t, SerializedObjectIdentifier>& m_Table;
            ObjectPersistenceInterface* m_Previous;
        };

        // The writer's persistence while a file's objects are written; the record answers it.
        WriterPersistence* s_WriterPersistence = nullptr;
        // Takes no argument, so the static is its only way to reach the persistence that lives on
        // Build's stack. Outside that part of Build it returns null.
        ObjectPersistenceInterface* CurrentWriterPersistence() { return s_WriterPersistence; }

        // One record of the file's type list while Build runs. The hash, script and tree pointers
        // are borrowed from the object that first needed the entry and must stay valid until the
        // metadata has been written.
        struct TypeEntry
        {
            int32_t classID;
            // Identifies the type before version 16, both in the type entry and in each object
            // that uses it.
            int32_t key;
            int16_t scriptTypeIndex;
            bool stripped;
            const uint8_t* oldTypeHash;
            const uint8_t* scriptID;
            const TypeTree* tree;
        };

        // A number of `size` bytes at `offset` of an object's data in the file's byte order.
        bool ReadStored(const std::vector<uint8_t>& data, size_t offset, int size, bool bigEndian, uint64_t& value)
        {
            // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids
            // an overflow in offset + size. On failure value is left as it was.
            if (offset > data.size() || data.size() - offset < size_t(size))
                return false;
            value = 0;
            for (int i = 0; i < size; ++i)
                value |= uint64_t(data[offset + size_t(i)]) << (bigEndian ? 8 * (size - 1 - i) : 8 * i);
            return true;
        }

        // The script pointer a script component's data stores in its top-level "m_Script" field (its
        // file id and 64-bit path id), found through the object's generated layout; false when the
        // layout has none or a field of variable size comes before it.
        bool FindStoredScript(const TypeTree& tree, const std::vector<uint8_t>& data, bool bigEndian, int32_t& fileID, int64_t& localID)
        {
            // Adds up the stored sizes of the top-level fields ahead of m_Script, which gives its
            // position in the data without deserializing the object.
            size_t offset = 0;
            for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            {
                const TypeTreeNode& node = child.GetNode();
                if (std::strcmp(child.Name(), "m_Script") == 0)
                {
                    uint64_t file = 0, path = 0;
                    // The two numbers lie next to each other without padding: with m_Script at
                    // offset 16, the file id is read from bytes 16 to 19 and the path id from
                    // bytes 20 to 27.
                    if (!ReadStored(data, offset, 4, bigEndian, file) || !ReadStored(data, offset + 4, 8, bigEndian, path))
                        return false;
                    fileID = int32_t(uint32_t(file));
                    localID = int64_t(path);
                    return true;
                }
                if (node.m_ByteSize < 0)
                    return false;
                offset += size_t(node.m_ByteSize);
                // A field flagged for alignment is followed by padding up to a multiple of 4, so
                // an offset of 13 becomes 16.
                if (node.m_MetaFlag & kMetaFlagAlignBytes)
                    offset = (offset + 3) & ~size_t(3);
            }
            return false;
        }

        // Decides whether two objects may share a type entry. A missing layout matches only
        // another missing one; otherwise the trees are compared by content, since each object has
        // its own generated copy.
        bool SameLayout(const TypeTree* a, const TypeTree* b)
        {
            if (a == nullptr || b == nullptr)
                return a == b;
            return IsTypeTreeEqual(a->Root(), b->Root());
        }

        void WriteTree(Out& out, const TypeTree* tree, uint32_t version)
        {
            // A class without a given layout is stored as a bare root.
            TypeTree bare;
            bare.SetType(bare.Root(), "Object");
            bare.SetName(bare.Root(), "Base");
            const TypeTree& written = tree != nullptr ? *tree : bare;
            // Versions 10 and 12 upwards store the tree as a blob. Version 11 uses the recursive
            // form like those before 10, so this test cannot be shortened to a single minimum
            // version.
            if (version == 10 || version >= 12)
            {
                dynamic_array<uint8_t> blob(kMemTempAlloc);
                WriteTypeTreeBlob(written, blob, out.bigEndian);
                out.Raw(blob.data(), blob.size());
            }
            else
                WriteTypeTreeRecursive(written, out.bytes, version, out.bigEndian);
        }

        // Writes a node ahead of its children, depth first. Which numbers a node carries depends
        // on the version: version 2 has an additional zero word, and version 3 has neither index
        // nor meta flag.
        void WriteNodeRecursive(Out& out, const TypeTreeIterator& it, uint32_t version)
        {
            const TypeTreeNode& node = it.GetNode();
            out.Str(it.Type());
            out.Str(it.Name());
            out.U32(uint32_t(node.m_ByteSize));
            if (version == 2)
                out.U32(0);
            if (version != 3)
                out.U32(uint32_t(node.m_Index));
            out.U32(node.m_TypeFlags);
            out.U32(uint32_t(int32_t(node.m_Version)));
            if (version != 3)
                out.U32(node.m_MetaFlag);
            // The child count is stored before the children, so the siblings are walked once to
            // count them and once more to write them.
            uint32_t children = 0;
            for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
                ++children;
            out.U32(children);
            for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
                WriteNodeRecursive(out, child, version);
        }
    }

    void WriteTypeTreeRecursive(const TypeTree& tree, std::vector<uint8_t>& output, uint32_t version, bool bigEndian)
    {
        Out out(bigEndian);
        // Swapping lends the caller's bytes to Out without copying, and the second swap returns
        // them with the tree appended. Earlier content of output is therefore kept.
        out.bytes.swap(output);
        WriteNodeRecursive(out, tree.Root(), version);
        out.bytes.swap(output);
    }

    // Only the address is kept. The object must live until Build, which serializes it in the state
    // it has then.
    void SerializedFileWriter::AddObject(Object& object, int64_t localID)
    {
        Pending pending;
        pending.object = &object;
        pending.raw.localID = localID;
        pending.raw.classID = object.GetType()->persistentTypeID;
        m_Objects.push_back(pending);
    }

    // Build copies these bytes unchanged, so they must already be in the byte order chosen in the
    // options. Any tree the object points to must live until Build has finished.
    void SerializedFileWriter::AddRawObject(const RawObject& object)
    {
        Pending pending;
        pending.raw = object;
        m_Objects.push_back(pending);
    }

    // The callback runs during Build, while the writer's pointer table is installed, and what it
    // writes replaces the data given in object. Whatever it captures must still be alive then.
    void SerializedFileWriter::AddWrittenObject(const RawObject& object, std::function<void(StreamWriteTransfer&)> write)
    {
        Pending pending;
        pending.raw = object;
        pending.write = std::move(write);
        m_Objects.push_back(std::move(pending));
    }

    // The result counts from one because file id 0 stands for the file being written: the first
    // external gets 1, the second 2. Pass it on as the localFileID of a mapping or script.
    int32_t SerializedFileWriter::AddExternal(const std::string& path, const GUID& guid, int32_t type)
    {
        m_Externals.push_back(External{ path, guid, type });
        return int32_t(m_Externals.size());
    }

    // A later call for the same instance replaces the earlier one. Build applies the mappings
    // after the queued objects, so a mapping also overrides the place an object has in this file.
    void SerializedFileWriter::MapObjectToFile(int32_t instanceID, int32_t localFileID, int64_t localID)
    {
        m_Mappings[instanceID] = Mapping{ localFileID, localID };
    }

    // Changes only the name in the generated layout; the object's bytes stay the same. It reaches
    // top-level fields of objects queued with AddObject, and several renames of one instance apply
    // in call order, each seeing the names left by the previous ones.
    void SerializedFileWriter::StoreFieldUnder(int32_t instanceID, const std::string& name, const std::string& storedName)
    {
        m_StoredNames[instanceID].emplace_back(name, storedName);
    }

    // Appends without looking for an equal entry and returns the zero-based position, which is
    // what an object's scriptTypeIndex refers to.
    int16_t SerializedFileWriter::AddScript(int32_t localFileID, int64_t localID)
    {
        m_Scripts.push_back(Script{ localFileID, localID });
        return int16_t(m_Scripts.size() - 1);
    }

    // Gives components of the same script the same index. Since the index is part of the type
    // comparison in Build, this is what allows them to share one type entry.
    int16_t SerializedFileWriter::FindOrAddScript(int32_t localFileID, int64_t localID)
    {
        for (size_t i = 0; i < m_Scripts.size(); ++i)
            if (m_Scripts[i].localFileID == localFileID && m_Scripts[i].localID == localID)
                return int16_t(i);
        return AddScript(localFileID, localID);
    }

    // The order of the stages matters. Serializing comes first because it produces the data,
    // layouts and script indices that the grouping compares; type indices and data starts must
    // exist before the metadata that records them; the header comes last, when the sizes are
    // known. A null info is accepted.
    std::vector<uint8_t> SerializedFileWriter::Build(BuildInfo* info)
    {
        const uint32_t version = options.version;
        const bool big = options.bigEndian;
        // The flag that tells whether trees are present is written only from version 13, so older
        // files contain them whatever the option says.
        const bool trees = version < 13 || options.typeTrees;

        // Object data through the engine's write transfer, pointers in this file's terms.
        std::unordered_map<int32_t, SerializedObjectIdentifier> table;
        for (const Pending& pending : m_Objects)
            if (pending.object != nullptr)
                table[pending.object->GetInstanceID()] = SerializedObjectIdentifier{ 0, pending.raw.localID };
        for (const auto& mapping : m_Mappings)
            table[mapping.first] = SerializedObjectIdentifier{ mapping.second.localFileID, mapping.second.localID };

        std::vector<TypeTree> generated;
        // Each object's raw.tree points into this vector, so it must not reallocate while the loop
        // runs. At most one tree is added per queued object, which makes this capacity sufficient.
        generated.reserve(m_Objects.size());
        {
            // Takes the persistence in force before the services are switched, so that forwarded
            // calls do not come back to this object.
            WriterPersistence persistence(table, GetObjectPersistence());
            const ObjectServices previous = GetObjectServices();
            ObjectServices services = previous;
            // Set before the new services are installed, so a lookup through them finds the
            // persistence from the start.
            s_WriterPersistence = &persistence;
            services.getObjectPersistence = &CurrentWriterPersistence;
            InstallObjectServices(services);
            for (Pending& pending : m_Objects)
            {
                if (pending.write)
                {
                    dynamic_array<uint8_t> bytes(kMemTempAlloc);
                    MemoryStreamWriter stream(bytes);
                    // Swapping is requested for big-endian files, which takes the host to be
                    // little-endian.
                    StreamWriteTransfer transfer(stream, uint32_t(kTransferReadWriteFromSerializedFile) | (big ? uint32_t(kTransferSwapEndianess) : 0u));
                    pending.write(transfer);
                    pending.raw.data.assign(bytes.begin(), bytes.end());
                }
                // Raw and callback objects already have their data and keep the layout they came
                // with; the steps below need a live object.
                if (pending.object == nullptr)
                    continue;
                dynamic_array<uint8_t> bytes(kMemTempAlloc);
                MemoryStreamWriter stream(bytes);
                StreamWriteTransfer transfer(stream, uint32_t(kTransferReadWriteFromSerializedFile) | (big ? uint32_t(kTransferSwapEndianess) : 0u));
                pending.object->TransferStreamedWrite(transfer);
                pending.raw.data.assign(bytes.begin(), bytes.end());
                generated.emplace_back();
                // Uses the same serialized-file flag as the data write above, because the layout
                // has to describe exactly the fields that were written.
                GenerateTypeTree(*pending.object, generated.back(), kTransferReadWriteFromSerializedFile);
                const auto renamed = m_StoredNames.find(pending.object->GetInstanceID());
                if (renamed != m_StoredNames.end())
                    for (const auto& [name, storedName] : renamed->second)
                        for (TypeTreeIterator field = generated.back().Root().Children(); !field.IsNull(); field = field.Next())
                            if (name == field.Name())
                                generated.back().SetName(field, storedName.c_str());
                pending.raw.tree = &generated.back();
                // A script component's type entry names its script, as the loader needs to make the
                // component's script instance before its data (or another object's pointer to it) is read.
                int32_t scriptFile = 0;
                int64_t scriptLocalID = 0;
                // An index that is already set is kept, and a path id of 0 adds no script. The
                // renames have been applied by now, so a script field stored under another name is
                // not found.
                if (pending.raw.scriptTypeIndex < 0 && pending.object->Is(TYPEOF(MonoBehaviour)) &&
                    FindStoredScript(generated.back(), pending.raw.data, big, scriptFile, scriptLocalID) && scriptLocalID != 0)
                    pending.raw.scriptTypeIndex = FindOrAddScript(scriptFile, scriptLocalID);
            }
            // The previous services return before the static is cleared, so at no point do the
            // installed services answer with a null persistence. Both steps must precede the end
            // of this block, where the persistence is destroyed.
            InstallObjectServices(previous);
            s_WriterPersistence = nullptr;
        }

        // One type entry per class, script and stripped flag (and stored key before version 16).
        std::vector<TypeEntry> types;
        std::vector<uint32_t> objectType(m_Objects.size());
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            const RawObject& raw = m_Objects[i].raw;
            const int32_t key = raw.hasTypeKey ? raw.typeKey : raw.classID;
            // Ends at the matching entry, or at types.size(), which is the index the new entry
            // then receives. Classes 1, 4, 1 that agree in everything else give two entries and
            // the object types 0, 1, 0. Hashes are not compared; the entry keeps those of its
            // first object.
            size_t t = 0;
            for (; t < types.size(); ++t)
                if (types[t].classID == raw.classID && types[t].scriptTypeIndex == raw.scriptTypeIndex &&
                    types[t].stripped == raw.stripped && types[t].key == key && SameLayout(types[t].tree, raw.tree))
                    break;
            if (t == types.size())
                types.push_back(TypeEntry{ raw.classID, key, raw.scriptTypeIndex, raw.stripped, raw.oldTypeHash, raw.scriptID, raw.tree });
            objectType[i] = uint32_t(t);
        }

        // The data area: each object's bytes at a multiple of 8 from its start.
        std::vector<uint8_t> data;
        std::vector<uint32_t> starts(m_Objects.size());
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            // Padding goes in front of an object, never after the last one. Objects of 5 and 3
            // bytes start at 0 and 8 and make a data area of 11 bytes.
            while (data.size() % 8 != 0)
                data.push_back(0);
            starts[i] = uint32_t(data.size());
            data.insert(data.end(), m_Objects[i].raw.data.begin(), m_Objects[i].raw.data.end());
        }

        // Metadata proper.
        Out meta(big);
        // Where each object's start field lies within the metadata. Files before version 9 need it
        // to correct the starts once the data position is known, and the build info reports it to
        // callers.
        std::vector<size_t> entryPositions;
        if (version >= 7)
            meta.Str(options.engineVersion);
        if (version >= 8)
            meta.U32(uint32_t(options.targetPlatform));
        if (version >= 13)
            meta.U8(trees ? 1 : 0);
        meta.U32(uint32_t(types.size()));
        for (const TypeEntry& type : types)
        {
            meta.U32(uint32_t(version >= 16 ? type.classID : type.key));
            if (version >= 16)
                meta.U8(type.stripped ? 1 : 0);
            if (version >= 17)
                meta.U16(uint16_t(type.scriptTypeIndex));
            if (version >= 13)
            {
                // Before version 16 any negative key counts as -1 here, so a key of -3 also writes
                // the script's 16 bytes ahead of the 16 of the type hash. Both pointers must
                // supply 16 bytes when they are used.
                const int32_t stored = version >= 16 ? type.classID : (type.key < 0 ? -1 : type.key);
                if (stored == -1 || stored == 114)
                    meta.Raw(type.scriptID, 16);
                meta.Raw(type.oldTypeHash, 16);
            }
            if (trees)
                WriteTree(meta, type.tree, version);
        }
        if (version >= 7 && version <= 13)
            meta.U32(0);
        meta.U32(uint32_t(m_Objects.size()));
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            const RawObject& raw = m_Objects[i].raw;
            const TypeEntry& type = types[objectType[i]];
            // These versions store the id in 32 bits, so ids must fit that range.
            if (version < 14)
                meta.U32(uint32_t(int32_t(raw.localID)));
            else
            {
                // Counts from the start of the metadata, which agrees with the position in the
                // file because the header's 20 bytes are a multiple of 4. A version 16 entry takes
                // 23 bytes, so the next one is preceded by one zero.
                meta.Align(0);
                meta.U64(uint64_t(raw.localID));
            }
            entryPositions.push_back(meta.bytes.size());
            // Relative to the data area. From version 9 it stays so, with the header giving the
            // area's offset; for older files it is replaced further down.
            meta.U32(starts[i]);
            meta.U32(uint32_t(raw.data.size()));
            // From version 16 an object names its type by position in the type list, before that
            // by repeating the key. Objects with different keys therefore cannot share an entry.
            meta.U32(version >= 16 ? objectType[i] : uint32_t(type.key));
            if (version < 16)
                meta.U16(uint16_t(int16_t(raw.classID)));
            if (version < 11)
                meta.U16(0);
            // From version 17 the type entry holds the script index instead. The stripped flag
            // moves likewise, but version 16 stores it in both places.
            if (version >= 11 && version <= 16)
                meta.U16(uint16_t(raw.scriptTypeIndex));
            if (version == 15 || version == 16)
                meta.U8(raw.stripped ? 1 : 0);
        }
        if (version >= 11)
        {
            meta.U32(uint32_t(m_Scripts.size()));
            // Must keep the order of AddScript, because the indices stored above are positions in
            // this list.
            for (const Script& script : m_Scripts)
            {
                meta.U32(uint32_t(script.localFileID));
                if (version <= 13)
                    meta.U32(uint32_t(int32_t(script.localID)));
                else
                {
                    meta.Align(0);
                    meta.U64(uint64_t(script.localID));
                }
            }
        }
        meta.U32(uint32_t(m_Externals.size()));
        // Written in the order of AddExternal, on which the file ids in stored pointers depend.
        for (const External& external : m_Externals)
        {
            if (version >= 6)
                meta.Str("");
            if (version >= 5)
            {
                for (uint32_t word : external.guid.data)
                    meta.U32(word);
                meta.U32(uint32_t(external.type));
            }
            meta.Str(external.path);
        }
        if (version >= 5)
            meta.Str(options.userInformation);

        // The file.
        BuildInfo layout;
        // Reserves the header as zeros; its fields are patched at the end, when the sizes are
        // known. Bytes 17 to 19 stay zero.
        std::vector<uint8_t> file(20, 0);
        uint32_t dataBase;
        if (version >= 9)
        {
            file.insert(file.end(), meta.bytes.begin(), meta.bytes.end());
            // An alignment of 0 becomes 1, which avoids a division by zero and adds no padding.
            // With an alignment of 16, 50 bytes of metadata end at 70 and the data starts at 80.
            const uint32_t alignment = options.dataAlignment ? options.dataAlignment : 1;
            while (file.size() % alignment != 0)
                file.push_back(0);
            dataBase = uint32_t(file.size());
            file.insert(file.end(), data.begin(), data.end());
            layout.metadataSize = uint32_t(meta.bytes.size());
            layout.metadataStart = 20;
            layout.dataOffset = dataBase;
        }
        else
        {
            // Data after the header, the metadata block (byte order, then the metadata proper) at the end.
            while (file.size() % 8 != 0)
                file.push_back(0);
            dataBase = uint32_t(file.size());
            file.insert(file.end(), data.begin(), data.end());
            file.push_back(big ? 1 : 0);
            layout.metadataStart = file.size();
            file.insert(file.end(), meta.bytes.begin(), meta.bytes.end());
            // The additional byte is the byte-order flag: it counts towards the size, although
            // metadataStart points just past it.
            layout.metadataSize = uint32_t(meta.bytes.size() + 1);
            layout.dataOffset = 0;
            // Object positions count from the file's start.
            for (size_t i = 0; i < m_Objects.size(); ++i)
            {
                const size_t at = layout.metadataStart + entryPositions[i];
                // The 20-byte header is padded to 24 here, so an object that starts at 8 in the
                // data area is stored as 32. The value lies in the metadata and so uses the file's
                // byte order.
                PatchValue32(file, at, starts[i] + dataBase, big);
            }
        }
        layout.metadataEnd = layout.metadataStart + meta.bytes.size();
        layout.fileSize = uint32_t(file.size());
        // The header words are big-endian in both kinds of file, so they can be read before byte
        // 16 tells the order of the rest.
        PatchBigEndian32(file, 0, layout.metadataSize);
        PatchBigEndian32(file, 4, layout.fileSize);
        PatchBigEndian32(file, 8, version);
        PatchBigEndian32(file, 12, layout.dataOffset);
        file[16] = big ? 1 : 0;

        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            // These offsets count from the start of the file in every version, unlike the stored
            // starts from version 9 on.
            layout.objects.push_back(BuildInfo::Placement{ m_Objects[i].raw.localID, uint64_t(dataBase) + starts[i],
                                                           uint32_t(m_Objects[i].raw.data.size()) });
            layout.objectEntryPositions.push_back(layout.metadataStart + entryPositions[i]);
        }
        if (info != nullptr)
            *info = layout;
        return file;
    }

    bool SerializedFileWriter::WriteFile(const std::string& path, BuildInfo* info)
    {
        // Build runs before the file is opened, so info is filled even when writing fails.
        return WriteBytes(path, Build(info));
    }

    bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first so that the file is closed after a short write too, and an error
        // while flushing the buffer counts as a failure.
        return fclose(f) == 0 && written;
    }

    void PatchBigEndian32(std::vector<uint8_t>& bytes, size_t position, uint32_t value)
    {
        PatchValue32(bytes, position, value, true);
    }

    // Overwrites four existing bytes and never extends the vector; the caller must make sure that
    // position + 4 is within it.
    void PatchValue32(std::vector<uint8_t>& bytes, size_t position, uint32_t value, bool bigEndian)
    {
        for (int i = 0; i < 4; ++i)
            bytes[position + size_t(i)] = uint8_t(value >> (bigEndian ? 8 * (3 - i) : 8 * i));
    }
}
