<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutDialog</name>
    <message>
        <source>うさぎ時計「まるみ2」 Ver 1.00 for Win95/98</source>
        <translation>Marumi2, the rabbit clock, version %1</translation>
    </message>
    <message>
        <source>まるみ2バージョン情報</source>
        <translation>About Marumi2</translation>
    </message>
</context>
<context>
    <name>MascotWindow</name>
    <message>
        <source>常に手前に表示(&amp;T)</source>
        <translation>Always on &amp;Top</translation>
    </message>
    <message>
        <source>うさぎの設定(&amp;U)...</source>
        <translation>&amp;Rabbit Settings...</translation>
    </message>
    <message>
        <source>バージョン情報(&amp;A)...</source>
        <translation>&amp;About Marumi2...</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
</context>
<context>
    <name>RabbitDialog</name>
    <message>
        <source>ゆきちゃん(&amp;Y)</source>
        <translation>&amp;Yuki</translation>
    </message>
    <message>
        <source>ろみちゃん(&amp;R)</source>
        <translation>&amp;Romi</translation>
    </message>
    <message>
        <source>ココくん(&amp;C)</source>
        <translation>&amp;Coco</translation>
    </message>
    <message>
        <source>はなちゃん(&amp;H)</source>
        <translation>&amp;Hana</translation>
    </message>
    <message>
        <source>うさぎの設定</source>
        <translation>Rabbit Settings</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
